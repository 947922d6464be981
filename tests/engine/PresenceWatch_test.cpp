// Watching a contact's presence against a peer that publishes it: SIPp
// answers the SUBSCRIBE and sends a NOTIFY with a PIDF/RPID document.

#include "engine/EngineController.h"

#include "contacts/Contact.h"
#include "engine/BuddyPresence.h"
#include "engine/WindowMessage.h"
#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/Sipp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <optional>

namespace {

// Puts the document in place of the PIDF_BODY marker in the scenario file, so one scenario serves
// all the cases.
QString presenceScenario(const QByteArray &pidf)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/sipp/uas_presence_notify.xml"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll().replace("PIDF_BODY", pidf));
}

// Builds the document the peer sends. An empty activity or note leaves its element out, and with
// both empty there is no person element at all, so pidf("open", "", "") holds just the tuple with
// its basic status.
QByteArray pidf(const char *basic, const char *activity, const char *note)
{
    QByteArray person;
    if (*activity || *note) {
        person = "  <dm:person id=\"p1\">\n";
        if (*activity)
            person += QByteArray("    <rpid:activities><rpid:") + activity + "/></rpid:activities>\n";
        if (*note)
            person += QByteArray("    <dm:note>") + note + "</dm:note>\n";
        person += "  </dm:person>\n";
    }
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" "
                      "xmlns:dm=\"urn:ietf:params:xml:ns:pidf:data-model\" "
                      "xmlns:rpid=\"urn:ietf:params:xml:ns:pidf:rpid\" entity=\"sip:100@127.0.0.1\">\n"
                      "  <tuple id=\"t1\"><status><basic>")
           + basic + "</basic></status></tuple>\n" + person + "</presence>";
}

// The first three fields go into the document, the last three are what the event must report.
struct PresenceCase {
    const char *basic, *activity, *note;
    int image;
    bool ringing;
    const char *text;
};

class PresenceWatch : public testing::TestWithParam<PresenceCase>, protected SettingsFixture {
protected:
    QTemporaryDir home;
};

TEST_P(PresenceWatch, NotifiedDocumentBecomesImageAndText)
{
    const PresenceCase &c = GetParam();
    qputenv("HOME", home.path().toUtf8());
    // The scenario text is complete before the peer starts, so each case runs a SIPp of its own
    // with its own document.
    Sipp peer(presenceScenario(pidf(c.basic, c.activity, c.note)));
    ASSERT_TRUE(peer.start());

    AppSettings settings = load();
    settings.sourcePort = freeTcpUdpPort();
    settings.accountId = 1;
    settings.account.domain = peer.address();
    settings.account.username = QStringLiteral("alice");
    EngineController controller(settings, [] { return qint64(0); });
    ASSERT_TRUE(controller.start());
    controller.registerActiveAccount();

    std::optional<EngineEvent> report;
    QObject::connect(&controller, &EngineController::engineEvent, [&](const EngineEvent &event) {
        // 7 is the id given to subscribePresence below. The filter skips the other events of the
        // engine, such as those of the registration.
        if (event.message == UM_ON_BUDDY_STATE && event.wParam == 7)
            report = event;
    });
    ASSERT_TRUE(controller.engine().subscribePresence(7, QByteArray("<sip:100@") + peer.address().toUtf8() + ">"));
    // The report is read through the optional below, so the test must stop here if none came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return report.has_value(); }, 10000)) << peer.messageLog().toStdString();
    // lParam carries two things: the image in its low byte and the ringing flag outside it, so
    // each is masked out by itself.
    EXPECT_EQ(report->lParam & 0xff, c.image);
    EXPECT_EQ((report->lParam & SipEngine::kBuddyRinging) != 0, c.ringing);
    EXPECT_EQ(report->text, QString::fromUtf8(c.text));

    // Ending the subscription tells the peer.
    controller.engine().unsubscribePresence(7);
    // The scenario runs to its end only after the unsubscribe, so the peer leaving by itself shows
    // that the request arrived. The exit code 0 then says that SIPp saw the call go as its
    // scenario expects.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !peer.isRunning(); }, 10000));
    EXPECT_EQ(peer.waitForFinished(1000), 0) << peer.messageLog().toStdString();
}

// The note "Ringing" means ringing only together with on-the-phone: with busy the flag stays off,
// though the text is still shown. Without a note the text falls back to "Online", even for away. A
// closed status gives the offline image and keeps its note as text.
INSTANTIATE_TEST_SUITE_P(
    Documents, PresenceWatch,
    testing::Values(PresenceCase{"open", "on-the-phone", "Ringing", ImageOnThePhone, true, "Ringing"},
                    PresenceCase{"open", "on-the-phone", "In a call", ImageOnThePhone, false, "In a call"},
                    PresenceCase{"open", "busy", "Ringing", ImageBusy, false, "Ringing"},
                    PresenceCase{"open", "away", "", ImageAway, false, "Online"},
                    PresenceCase{"open", "", "", ImageOnline, false, "Online"},
                    PresenceCase{"closed", "", "Gone home", ImageOffline, false, "Gone home"}));

TEST(BuddyPresence, UnknownStatusReadsAsQuestionMark)
{
    // An unknown status outranks the activity, so on-the-phone does not show here.
    const BuddyState state = buddyState(BuddyStatus::Unknown, BuddyActivity::OnThePhone, QString());
    EXPECT_EQ(state.image, ImageUnknown);
    EXPECT_EQ(state.text, QStringLiteral("?"));
    EXPECT_FALSE(state.ringing);
}

}  // namespace
