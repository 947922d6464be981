/*
 * Feeds raw button reports to a headset object and checks what reaches the other end: the request
 * strings recorded by the fake call operations, the popups still open, and the lamp reports
 * written back. A report runs from the headset through the commands to the dialer or the popups,
 * and a mute change returns from the dialer to the headset by a signal. Tests must ring() before
 * they press() if a popup is to take the button.
 */
#include "ui/HeadsetCommands.h"

#include "contacts/ContactLookup.h"
#include "devices/HeadsetDescriptors.h"
#include "settings/SettingsFixture.h"
#include "ui/Dialer.h"
#include "ui/FakeCallOperations.h"
#include "ui/RinginDlg.h"
#include "ui/RinginPopups.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

class NoNames : public ContactLookup {
public:
    QString contactName(const QString &) const override { return {}; }
};

// A one-button headset (relative hook and mute, four lamps, no report IDs)
// driving a real dialer and real incoming-call popups.
class HeadsetCommandsTest : public testing::Test, protected SettingsFixture {
protected:
    void SetUp() override
    {
        QObject::connect(&dialer, &Dialer::microphoneMuteChanged, &dialer,
                         [this](bool muted) { headset.setMute(muted); });
        headset.attach(*HidReportDescriptor::parse(oneButtonHeadset()), [this](const QByteArray &report) {
            lamps << report;
            return true;
        });
        // Drops whatever attaching wrote, so that a test compares only the reports its own steps
        // caused.
        lamps.clear();
    }

    void ring(int callId)
    {
        CallInfo info;
        info.id = callId;
        info.role = CallRole::Callee;
        info.state = CallState::Incoming;
        info.remoteInfo = QStringLiteral("<sip:%1@pbx>").arg(300 + callId);
        calls.calls[callId] = info;
        calls.records[callId] = std::make_shared<CallData>(callId);
        ASSERT_TRUE(popups.open(callId));
        headset.setState(false, true);
    }
    void press(unsigned char buttons) { headset.handleReport(bytes({0x00, buttons})); }

    // The order of the members matters: each is built from references to ones above it, and
    // destruction runs the other way round.
    AppSettings settings = load();
    FakeCallOperations calls;
    NoNames contacts;
    QWidget mainWindow;
    Dialer dialer{settings, calls};
    RinginPopups popups{settings, calls, contacts, mainWindow};
    HeadsetCommands commands{settings, calls, dialer, popups};
    TelephonyHeadset headset{commands};
    QList<QByteArray> lamps;
};

constexpr unsigned char kHook = 0x01;
constexpr unsigned char kMute = 0x02;

TEST_F(HeadsetCommandsTest, HookAnswersTheOldestPopupThenEndsTheCalls)
{
    ring(1);
    ring(2);
    press(kHook);
    EXPECT_EQ(calls.requests, QStringList{"postAnswerCall 1 0"});
    calls.requests.clear();
    // Call 2 still rings while call 1 runs, so both flags are set; the hook then ends calls
    // instead of answering the second popup.
    headset.setState(true, true);
    press(kHook);
    EXPECT_EQ(calls.requests, QStringList{"hangUpAllCalls 1"});
}

TEST_F(HeadsetCommandsTest, TwoReportsWithTheHookDownDeclineTheNewestPopup)
{
    ring(1);
    ring(2);
    press(0);
    // One report without the hook bit does nothing yet; the second in a row declines.
    EXPECT_TRUE(calls.requests.isEmpty());
    press(0);
    // 486 is SIP's "Busy Here", passed negated. Call 1 keeps its popup.
    EXPECT_EQ(calls.requests, QStringList{"postAnswerCall 2 -486"});
    ASSERT_EQ(popups.popups().size(), 1);
    EXPECT_EQ(popups.first()->callId(), 1);
}

TEST_F(HeadsetCommandsTest, HookWithNothingRingingPressesTheDialersCall)
{
    press(kHook);  // empty number box: nothing happens
    press(kHook);
    EXPECT_TRUE(calls.requests.isEmpty());
    dialer.setNumberBoxText(QStringLiteral("123"));
    press(kHook);
    EXPECT_EQ(calls.requests, QStringList{"makeCall 123 0"});
}

TEST_F(HeadsetCommandsTest, RedialCallsTheLastNumberOnlyWhenThereIsOne)
{
    commands.redial();
    EXPECT_TRUE(calls.requests.isEmpty());
    settings.lastCallNumber = QStringLiteral("555");
    settings.lastCallHasVideo = false;
    commands.redial();
    EXPECT_EQ(calls.requests, QStringList{"makeCall 555 0"});
}

TEST_F(HeadsetCommandsTest, MuteButtonMutesTheDialerAndLightsTheMuteLamp)
{
    press(kMute);
    EXPECT_TRUE(dialer.isMicrophoneMuted());
    EXPECT_TRUE(calls.requests.last().endsWith(QLatin1String(" 1")));  // the microphone level, muted
    // Exactly one lamp report is expected for the press, with bit 0x02 set; unmuting writes the
    // same report with the bit cleared.
    EXPECT_EQ(lamps, QList<QByteArray>{bytes({0x00, 0x02})});
    // The dialer's own button tells the headset too.
    dialer.toggleMicrophoneMute();
    EXPECT_FALSE(headset.mute());
    EXPECT_EQ(lamps.last(), bytes({0x00, 0x00}));
}

}  // namespace
