/*
 * Runs a TelephonyHeadset without hardware. A parsed sample descriptor and a write callback take
 * the place of the device: lamp reports land in the fixture's list, button reports are passed to
 * handleReport, and the calls that follow are recorded by a fake phone. Mute goes full circle,
 * from the button to the phone and back through setMute to the lamp. Off-hook, ring and mute state
 * live in the headset and outlast attach and detach, so tests may set them before a device is
 * there. The last table checks which of several HID interfaces is chosen.
 */
#include "devices/TelephonyHeadset.h"
#include "devices/HeadsetDescriptors.h"

#include "app/Log.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Stands for the phone: records what the buttons asked for, and lets the
// microphone mute come back to the headset as the dialer's command does.
class PhoneActions : public HeadsetActions {
public:
    // Must be set before a mute button report comes in, as setMicrophoneMute dereferences it. The
    // fixture's constructor does so.
    TelephonyHeadset *headset = nullptr;
    QStringList done;

    void redial() override { done << QStringLiteral("redial"); }
    void pressCall() override { done << QStringLiteral("call"); }
    void answerFirstPopup() override { done << QStringLiteral("answer"); }
    void declineNewestPopup() override { done << QStringLiteral("decline"); }
    void hangUpAll() override { done << QStringLiteral("hangup"); }
    void setMicrophoneMute(bool muted) override
    {
        // Recorded first, then handed back through setMute, from where the mute lamp is switched.
        // This runs inside handleReport, so the headset is entered again while it still handles
        // the button.
        done << (muted ? QStringLiteral("mute on") : QStringLiteral("mute off"));
        headset->setMute(muted);
    }
};

class HeadsetTest : public testing::Test {
protected:
    // Members are built in the order of their declaration: actions first, since the headset's
    // constructor takes it, then the headset. The link back can therefore be made only here.
    HeadsetTest() { actions.headset = &headset; }
    // The log sink captures this fixture, and GoogleTest builds a new fixture for each test, so a
    // sink left in place would write into a destroyed list.
    ~HeadsetTest() override { Log::setSink(nullptr); }

    void attach(const QByteArray &descriptor)
    {
        const std::optional<HidReportDescriptor> parsed = HidReportDescriptor::parse(descriptor);
        // A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_TRUE(parsed);
        // Plays the output side of the device. The report is stored before the answer is given, so
        // refused writes are in the list as well.
        headset.attach(*parsed, [this](const QByteArray &report) {
            written << report;
            return !refuseWrites;
        });
    }
    void captureLog()
    {
        // Keeps the lines of the sender Hid and drops the others, so that they cannot disturb an
        // exact comparison. Call this before attach, which already logs the button lists.
        Log::setSink([this](int, const char *sender, const QString &text) {
            if (QByteArray(sender) == "Hid")
                logLines << text;
        });
    }

    PhoneActions actions;
    TelephonyHeadset headset{actions};
    QList<QByteArray> written;
    QStringList logLines;
    bool refuseWrites = false;
};

// The state set before the device comes, and the exact reports, in order, that attaching must
// send.
struct AttachCase {
    const char *name;
    QByteArray descriptor;
    bool offHook, ring, mute;
    QList<QByteArray> reports;
};

void PrintTo(const AttachCase &c, std::ostream *out)
{
    *out << c.name;
}

// HeadsetTest already derives from testing::Test, so the parameter comes in by WithParamInterface;
// TestWithParam would add a second Test base.
class AttachLamps : public HeadsetTest, public testing::WithParamInterface<AttachCase> {};

TEST_P(AttachLamps, ANewDeviceGetsEveryLampAtOnce)
{
    const AttachCase &c = GetParam();
    // The state set while no device is there is kept for the next one.
    headset.setState(c.offHook, c.ring);
    headset.setMute(c.mute);
    attach(c.descriptor);
    EXPECT_EQ(written, c.reports);
}

// In the office headset lamp 0x2A is bit 0 of report 4, and 0x17, 0x09 and 0x18 are bits 0 to 2 of
// report 3. The one-button headset has all four in one byte, with 0x2A as bit 3, so in a call and
// muted is 0x01 + 0x08 + 0x02 = 0x0B. The array handset gets codes instead of bits: 4 for 0x2A, 1
// for 0x17, 2 for 0x18.
INSTANTIATE_TEST_SUITE_P(
    Headsets, AttachLamps,
    testing::Values(
        AttachCase{"OfficeIdle", officeHeadset(), false, false, false, {bytes({0x04, 0x00}), bytes({0x03, 0x00})}},
        AttachCase{"OfficeAllLit", officeHeadset(), true, true, true, {bytes({0x04, 0x01}), bytes({0x03, 0x07})}},
        AttachCase{"UnnumberedInCallMuted", oneButtonHeadset(), true, false, true, {bytes({0x00, 0x0B})}},
        AttachCase{"ArrayInCallRinging", arrayHandset(), true, true, false, {bytes({0x01, 0x04, 0x01, 0x02, 0x00})}},
        AttachCase{"NoLampsNoReports", headsetWithoutLamps(), true, true, true, {}}),
    [](const testing::TestParamInfo<AttachCase> &info) { return info.param.name; });

TEST_F(HeadsetTest, EachStateChangeSendsTheReportsOfItsLamps)
{
    attach(officeHeadset());
    // Drops the reports that attaching sent, so the comparisons below see one change at a time.
    written.clear();

    headset.setState(true, false);  // off-hook: On-Line and Off-Hook
    EXPECT_EQ(written, (QList<QByteArray>{bytes({0x04, 0x01}), bytes({0x03, 0x01})}));
    written.clear();
    headset.setState(true, true);  // a second call rings: Ring only
    // Report 3 is sent whole, so 0x05 repeats the off-hook bit 0x01 next to ring 0x04. Report 4
    // has no ring lamp and is not sent.
    EXPECT_EQ(written, QList<QByteArray>{bytes({0x03, 0x05})});
    written.clear();
    headset.setState(true, true);  // nothing changed: nothing sent
    headset.setMute(true);
    EXPECT_EQ(written, QList<QByteArray>{bytes({0x03, 0x07})});
    written.clear();
    headset.setState(false, false);  // both change: line lamps and ring
    // Off-hook and ring share report 3, yet it goes out once, with just the mute bit 0x02 left.
    EXPECT_EQ(written, (QList<QByteArray>{bytes({0x04, 0x00}), bytes({0x03, 0x02})}));
    written.clear();

    headset.setState(true, true);
    written.clear();
    headset.detach(true);  // shutting down: lamps off, mute stays as the phone has it
    EXPECT_EQ(written, (QList<QByteArray>{bytes({0x04, 0x00}), bytes({0x03, 0x02})}));
    EXPECT_FALSE(headset.attached());
}

TEST_F(HeadsetTest, AFailedLampWriteIsRecordedAndTheNextReportStillGoes)
{
    attach(officeHeadset());
    written.clear();
    // From here each write answers false. Two entries show that the failure of report 4 did not
    // keep report 3 from being sent.
    refuseWrites = true;
    headset.setState(true, false);
    EXPECT_EQ(written.size(), 2);
    EXPECT_TRUE(headset.lastWriteFailed());
}

TEST_F(HeadsetTest, ADeviceThatWentAwayLeavesTheLampStateAlone)
{
    attach(officeHeadset());
    headset.setState(true, true);
    headset.setMute(true);
    written.clear();
    // With false no lamp report is tried, and the state stays for the next device.
    headset.detach(false);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(headset.offHook());
    EXPECT_TRUE(headset.ring());
    // Without a device nothing is written, and the next one is brought up to date.
    headset.setState(true, false);
    EXPECT_TRUE(written.isEmpty());
    attach(oneButtonHeadset());
    EXPECT_EQ(written, QList<QByteArray>{bytes({0x00, 0x0B})});
}

TEST_F(HeadsetTest, MuteButtonOnARelativeDeviceTogglesAndTheLampFollows)
{
    attach(oneButtonHeadset());
    written.clear();
    // On a relative button a set bit is a press, not a level. Press, release, press therefore give
    // mute on, then off, and the release in between does nothing.
    headset.handleReport(bytes({0x00, 0x02}));
    headset.handleReport(bytes({0x00, 0x00}));
    headset.handleReport(bytes({0x00, 0x02}));
    EXPECT_EQ(actions.done, (QStringList{"mute on", "mute off"}));
    EXPECT_EQ(written, (QList<QByteArray>{bytes({0x00, 0x02}), bytes({0x00, 0x00})}));
}

// One step: the phone's state changes (when given), then a report comes in.
struct Step {
    // Empty leaves the state as the step before left it.
    std::optional<std::pair<bool, bool>> state;  // offHook, ring
    QByteArray report;
};

struct ButtonCase {
    const char *name;
    QByteArray descriptor;
    bool offHook, ring;  // when the device is opened
    std::vector<Step> steps;
    // The calls expected over all steps together; an empty list means that the reports must cause
    // none.
    QStringList actions;
};

void PrintTo(const ButtonCase &c, std::ostream *out)
{
    *out << c.name;
}

class Buttons : public HeadsetTest, public testing::WithParamInterface<ButtonCase> {};

TEST_P(Buttons, ReportsBecomeCallActions)
{
    const ButtonCase &c = GetParam();
    headset.setState(c.offHook, c.ring);
    attach(c.descriptor);
    for (const Step &step : c.steps) {
        // The state comes first, since the meaning of a hook report depends on it: the same press
        // answers while a call rings and hangs up during a call.
        if (step.state)
            headset.setState(step.state->first, step.state->second);
        headset.handleReport(step.report);
    }
    EXPECT_EQ(actions.done, c.actions);
}

const std::pair<bool, bool> kIdle{false, false};
const std::pair<bool, bool> kRinging{false, true};
const std::pair<bool, bool> kInCall{true, false};
const std::pair<bool, bool> kInCallSecondRings{true, true};

// A decline takes two reports in a row that mean nothing else while a call rings; the first only
// arms it. In ArmedRejectForgottenByHookDown 0x01 arms, the first 0x00 ends the calls and disarms,
// and the second 0x00 adds nothing. An absolute mute button acts on a change of level, so the
// repeated 0x02 does not ask for mute on again. The array handset reports the hook (0x01) in the
// slot before mute (0x10), yet mute is expected first.
INSTANTIATE_TEST_SUITE_P(
    Headsets, Buttons,
    testing::Values(
        // A relative hook switch: the first press answers, the next ends the calls.
        ButtonCase{"RelativeHookAnswersThenEnds", oneButtonHeadset(), false, true,
                   {{kRinging, bytes({0x00, 0x01})}, {kInCall, bytes({0x00, 0x01})}},
                   {"answer", "hangup"}},
        ButtonCase{"RelativeHookWithNothingRingingPressesCall", oneButtonHeadset(), false, false,
                   {{kIdle, bytes({0x00, 0x01})}}, {"call"}},
        // Held off-hook while a second call rings: two reports decline it, one does nothing.
        ButtonCase{"AbsoluteHookHeldTwoReportsDecline", officeHeadset(), true, false,
                   {{kInCallSecondRings, bytes({0x02, 0x01})}, {{}, bytes({0x02, 0x01})}}, {"decline"}},
        ButtonCase{"AbsoluteHookHeldOneReportNothing", officeHeadset(), true, false,
                   {{kInCallSecondRings, bytes({0x02, 0x01})}}, {}},
        ButtonCase{"RelativeHookOnWhileRingingArmsThenDeclines", oneButtonHeadset(), false, true,
                   {{{}, bytes({0x00, 0x00})}, {{}, bytes({0x00, 0x00})}}, {"decline"}},
        // An armed reject is forgotten when the next report means something else.
        ButtonCase{"ArmedRejectForgottenByHookDown", officeHeadset(), true, true,
                   {{{}, bytes({0x02, 0x01})}, {{}, bytes({0x02, 0x00})}, {{}, bytes({0x02, 0x00})}},
                   {"hangup"}},
        ButtonCase{"AbsoluteHookUpWhileInCallDoesNothing", officeHeadset(), false, false,
                   {{kInCall, bytes({0x02, 0x01})}}, {}},
        ButtonCase{"AbsoluteMuteFollowsTheLevel", headsetWithoutLamps(), false, false,
                   {{{}, bytes({0x01, 0x02})}, {{}, bytes({0x01, 0x02})}, {{}, bytes({0x01, 0x00})}},
                   {"mute on", "mute off"}},
        ButtonCase{"RedialPress", officeHeadset(), false, false, {{{}, bytes({0x02, 0x04})}}, {"redial"}},
        ButtonCase{"FlashOnlyLogs", officeHeadset(), false, false, {{{}, bytes({0x02, 0x08})}}, {}},
        ButtonCase{"ArrayHandsetHookAndMuteInOneReport", arrayHandset(), false, false,
                   {{{}, bytes({0x01, 0x01, 0x10, 0x00, 0x00})}}, {"mute on", "call"}},
        // Volume keys carry no telephony button: their reports are dropped, so
        // two of them while a call rings do not decline it.
        ButtonCase{"VolumeReportsDropped", officeHeadset(), false, true,
                   {{{}, bytes({0x01, 0x01})}, {{}, bytes({0x01, 0x02})}}, {}}),
    [](const testing::TestParamInfo<ButtonCase> &info) { return info.param.name; });

TEST_F(HeadsetTest, LogLinesTellWhatCameInAndWhatWentOut)
{
    captureLog();
    attach(oneButtonHeadset());
    headset.setState(false, true);
    // With a call ringing, the first empty report arms the reject without a line of its own, and
    // the second carries it out.
    headset.handleReport(bytes({0x00, 0x00}));
    headset.handleReport(bytes({0x00, 0x00}));
    // This device has no report IDs, so a first byte of 5 matches no report: the lookup fails, its
    // code is logged, and no action follows.
    headset.handleReport(bytes({0x05, 0x00}));
    // Compared as a whole, so an added, missing or moved line fails the test. The second lamp
    // report holds 0x04 because ring, usage 0x18, is bit 2.
    const QStringList expected{
        "Input ButtonCaps 2:",
        "0b 0 0 0 0 0 0 20 20 20",
        "0b 0 0 0 0 0 0 2f 2f 2f",
        "Output ButtonCaps 4:",
        "08 0 0 0 0 0 1 17 17 17",
        "08 0 0 0 0 0 1 09 09 09",
        "08 0 0 0 0 0 1 18 18 18",
        "08 0 0 0 0 0 1 2a 2a 2a",
        "OUT --- Update LEDs state, Usages: 0x00 0x00 ---",
        "OUT Report length 2",
        "Report:",
        "0x00",
        "0x00",
        "OUT set 0 Usage(s), report id 0",
        "Set ring: Yes",
        "OUT --- Update LEDs state, Usages: 0x18 0x00 ---",
        "OUT Report length 2",
        "Report:",
        "0x00",
        "0x04",
        "OUT set 1 Usage(s), report id 0",
        "IN --- Received report 0, length 2 bytes ---",
        "IN get 0 Usage(s):",
        "IN --- Received report 0, length 2 bytes ---",
        "IN get 0 Usage(s):",
        "IN Event: Reject incoming call",
        "IN --- Received report 5, length 2 bytes ---",
        "HidP_GetUsages failed with code 0x000a",
    };
    EXPECT_EQ(logLines, expected);
}

}  // namespace

namespace {

struct ChoiceCase {
    const char *name;
    // Usage page and usage of each interface. The answer is an index into this list, or -1 when
    // none is on page 0x0B.
    std::vector<std::pair<uint16_t, uint16_t>> interfaces;
    int chosen;
};

void PrintTo(const ChoiceCase &c, std::ostream *out)
{
    *out << c.name;
}

class DeviceChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(DeviceChoice, HeadsetOrHandsetPreferred)
{
    EXPECT_EQ(TelephonyHeadset::chooseDevice(GetParam().interfaces), GetParam().chosen);
}

// Handset (0x04) and headset (0x05) on page 0x0B win over other telephony usages, and the last of
// them is taken: with 0x04, 0x05, 0x01 the answer is 1. Without either, the first interface on
// page 0x0B is taken, so usage 0x01 at index 1 beats 0x07 at index 2.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, DeviceChoice,
    testing::Values(ChoiceCase{"None", {{0x01, 0x06}, {0x0C, 0x01}}, -1},
                    ChoiceCase{"FirstTelephony", {{0x0C, 0x01}, {0x0B, 0x01}, {0x0B, 0x07}}, 1},
                    ChoiceCase{"HeadsetAfterOtherTelephony", {{0x0B, 0x01}, {0x0C, 0x01}, {0x0B, 0x05}}, 2},
                    ChoiceCase{"LastOfHandsetAndHeadset", {{0x0B, 0x04}, {0x0B, 0x05}, {0x0B, 0x01}}, 1}),
    [](const testing::TestParamInfo<ChoiceCase> &info) { return info.param.name; });

}  // namespace
