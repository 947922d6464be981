// A contact's presence from end to end: the contact's phone registers at the
// server, the main window registers the user and subscribes, and what the
// contact's phone notifies shows on the Contacts page.

#include "ui/CmainDlg.h"

#include "TestFiles.h"
#include "engine/EngineController.h"
#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/Kamailio.h"
#include "support/Sipp.h"
#include "ui/CListCtrl_SortItemsEx.h"
#include "ui/Contacts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

namespace {

// A presence document that is open, on the phone and carries a note. The note's text, "In a call",
// is what the Contacts page is expected to show.
const QByteArray kInACall = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" "
                            "xmlns:dm=\"urn:ietf:params:xml:ns:pidf:data-model\" "
                            "xmlns:rpid=\"urn:ietf:params:xml:ns:pidf:rpid\" entity=\"sip:300@example.test\">\n"
                            "  <tuple id=\"t1\"><status><basic>open</basic></status></tuple>\n"
                            "  <dm:person id=\"p1\"><rpid:activities><rpid:on-the-phone/></rpid:activities>"
                            "<dm:note>In a call</dm:note></dm:person>\n</presence>";

// Puts the presence document where a scenario has the word PIDF_BODY. A scenario without that word
// passes through unchanged, so one function serves both the registration and the notifying phone.
QString scenario(const char *name)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/sipp/") + QLatin1String(name));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll().replace("PIDF_BODY", kInACall));
}

// Keeps the temporary home directory and the server as members, so they outlive everything the
// test body creates, including the window.
class ContactPresenceTest : public testing::Test, protected SettingsFixture {
protected:
    QTemporaryDir home;
    Kamailio server{QStringLiteral("example.test")};
};

TEST_F(ContactPresenceTest, RegisteredUserSeesWhatTheContactsPhoneNotifies)
{
    // Set before anything starts, so that what runs below finds the temporary directory as its
    // home and not the user's own.
    qputenv("HOME", home.path().toUtf8());
    // Both sides need an entry: alice for the main window and 300 for the contact's phone.
    server.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
    server.addUser(QStringLiteral("300"), QStringLiteral("pw"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();

    // The contact's phone: registered from one port, then answering there.
    const quint16 contactPort = freeTcpUdpPort();
    Sipp registration(scenario("uac_register_auth.xml"));
    registration.setRemotePort(server.address().section(u':', 1).toUShort());
    registration.setLocalPort(contactPort);
    registration.setKey(QStringLiteral("user"), QStringLiteral("300"));
    registration.setKey(QStringLiteral("domain"), QStringLiteral("example.test"));
    registration.setAuth(QStringLiteral("300"), QStringLiteral("pw"));
    ASSERT_TRUE(registration.start());
    // The registration has to end first, since it frees the port that the next scenario binds. The
    // server then forwards requests for 300 to that port.
    ASSERT_EQ(registration.waitForFinished(), 0) << registration.messageLog().toStdString();
    Sipp contactPhone(scenario("uas_presence_notify.xml"));
    contactPhone.setLocalPort(contactPort);
    // Has to be listening before the window starts its engine, or the subscription could arrive
    // with nobody there to answer.
    ASSERT_TRUE(contactPhone.start());

    // The domain has no DNS entry: requests go through the server as proxy.
    writeSettings(QStringLiteral("[Settings]\r\naccountId=1\r\n[Account1]\r\nserver=%1\r\nproxy=%1\r\n"
                                 "domain=example.test\r\nusername=alice\r\npassword=secret\r\n")
                      .arg(server.address()));
    AppSettings settings = load();
    settings.sourcePort = freeTcpUdpPort();
    // Written before the window is built, which reads its contacts from this path. Only Carla asks
    // for presence; Ana is there as a second row without it.
    writeBytes(settings.paths.contactsFile, "<?xml version=\"1.0\"?>\r\n<contacts>"
                                            "<contact name=\"Carla\" number=\"300\" presence=\"1\"/>"
                                            "<contact name=\"Ana\" number=\"100\"/></contacts>");
    CmainDlg window(settings, {});
    window.startEngine();

    const QAbstractItemModel *model = window.contactsPage()->list()->model();
    // Looks the row up by name at every call, because the list need not keep the file's order.
    // Column 2 holds the presence text; the result is empty while there is no such row.
    const auto carlaText = [&] {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == QStringLiteral("Carla"))
                return model->index(row, 2).data().toString();
        return QString();
    };
    // The limit covers the whole chain of registering, subscribing and notifying. On failure both
    // message logs are printed, to show where it stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return carlaText() == QStringLiteral("In a call"); }, 15000))
        << contactPhone.messageLog().toStdString() << server.log().toStdString();

    // Leaving the account ends the subscription at the contact's phone.
    window.engine().stop();
    // The scenario ends with 0 only if it ran through to its last step, so the exit code confirms
    // what the phone received.
    EXPECT_EQ(contactPhone.waitForFinished(10000), 0) << contactPhone.messageLog().toStdString();
}

}  // namespace
