/*
 * Exercises the dialer by clicking its buttons, sending key presses and moving its sliders, with a
 * fake in place of the call engine. Each test builds its own Dialer on the fixture's settings and
 * call operations, after setting whatever the constructor should find. The fake does not tell the
 * dialer about changes, so tests that alter the number of calls then call a dialer method that
 * refreshes the buttons. Results are read from the number box, the state of child widgets, the
 * recorded requests, and the settings in memory or on disk.
 */
#include "ui/Dialer.h"

#include "settings/SettingsFixture.h"
#include "ui/CButtonDialer.h"
#include "ui/CLevelsSliderCtrl.h"
#include "ui/DialerKeys.h"
#include "ui/FakeCallOperations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

class DialerTest : public testing::Test, protected SettingsFixture {
protected:
    AppSettings settings = load();
    FakeCallOperations calls;

    template <typename T = QAbstractButton>
    static T *child(const Dialer &dialer, const QString &name)
    {
        // Looks a widget up by object name. A missing one is reported by name, so the log shows
        // which lookup failed.
        T *found = dialer.findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static QAbstractButton *key(const Dialer &dialer, const QString &caption)
    {
        // Keypad keys are found by the caption they show, not by object name; the first match
        // wins.
        for (QAbstractButton *button : dialer.findChildren<QAbstractButton *>())
            if (button->text() == caption)
                return button;
        ADD_FAILURE() << "no key " << caption.toStdString();
        return nullptr;
    }
    static bool shown(const Dialer &dialer, const QString &name)
    {
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
        // every child until the dialer is shown, and several tests never show it.
        return !child<QWidget>(dialer, name)->isHidden();
    }
    // A key typed on the keyboard, to whatever has the focus.
    static void type(Dialer &dialer, Qt::Key key, const QString &text = {})
    {
        // focusWidget() gives the child that would have the focus inside this window even when the
        // window is not active, so these tests need no window activation. Before a child has taken
        // the focus, the key goes to the dialer itself.
        QWidget *target = dialer.focusWidget() ? dialer.focusWidget() : &dialer;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }
    static void typeText(Dialer &dialer, const QString &text)
    {
        // For digits and Latin letters the Qt key code equals the upper-case character code, so
        // "1" becomes Key_1 and "a" becomes Key_A.
        for (const QChar character : text)
            type(dialer, Qt::Key(character.toUpper().unicode()), character);
    }
    QStringList takeRequests()
    {
        // Empties the list as it returns it, so each check sees just the requests made since the
        // previous one.
        QStringList requests = calls.requests;
        calls.requests.clear();
        return requests;
    }
};

// One key press and its expected result. The cases of a table run in order on the same dialer, so
// each box text builds on the one before.
struct KeyCase {
    Qt::Key key;
    QString text;
    QString box;          // the number box afterwards
    QString dtmf;         // what went out as DTMF, or empty
};

TEST_F(DialerTest, TelephoneKeysHaveLettersAndTheOthersGreyCaptions)
{
    Dialer dialer(settings, calls);
    for (const char *caption : {"1", "5", "0", "*", "#"})
        EXPECT_EQ(static_cast<CButtonDialer *>(key(dialer, caption))->captionColor(),
                  dialer.palette().color(QPalette::ButtonText))
            << caption;
    for (const char *caption : {"+", "R", "<", "C"})
        EXPECT_EQ(static_cast<CButtonDialer *>(key(dialer, caption))->captionColor(), QColor(127, 127, 127))
            << caption;
    // Key 7 carries four letters and key 1 has none, which gives an empty string.
    EXPECT_EQ(DialerKeys::letters("7"), "PQRS");
    EXPECT_EQ(DialerKeys::letters("1"), QString());
}

TEST_F(DialerTest, KeyboardWithoutNumberBoxFocusWorksTheKeypad)
{
    Dialer dialer(settings, calls);
    dialer.show();
    // Away from the number box, keys act as keypad buttons. Slash enters and sends #, minus
    // deletes the last character as Backspace does, and a letter is ignored. Period and plus are
    // entered but not sent as tones. The -1 is the fake's "no selected call", passed on unchanged.
    const KeyCase cases[] = {
        {Qt::Key_1, "1", "1", "sendDtmf -1 1"},
        {Qt::Key_Slash, "/", "1#", "sendDtmf -1 #"},
        {Qt::Key_Asterisk, "*", "1#*", "sendDtmf -1 *"},
        {Qt::Key_Period, ".", "1#*.", ""},
        {Qt::Key_Plus, "+", "1#*.+", ""},
        {Qt::Key_Minus, "-", "1#*.", ""},
        {Qt::Key_Backspace, "", "1#*", ""},
        {Qt::Key_A, "a", "1#*", ""},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        type(dialer, c.key, c.text);
        EXPECT_EQ(dialer.numberBoxText(), c.box);
        EXPECT_EQ(takeRequests(), c.dtmf.isEmpty() ? QStringList() : QStringList{c.dtmf});
    }
    // The last key worked, Backspace, took the focus.
    EXPECT_EQ(dialer.focusWidget(), key(dialer, QStringLiteral("<")));
    // Enter on a keypad key is still the Call button's.
    type(dialer, Qt::Key_Return);
    EXPECT_EQ(takeRequests(), QStringList{"makeCall 1#* 0"});
}

TEST_F(DialerTest, KeyboardInTheNumberBoxTypesNormallyAfterDtmf)
{
    calls.selectedCall = 3;
    Dialer dialer(settings, calls);
    dialer.show();
    child<QComboBox>(dialer, QStringLiteral("numberBox"))->setFocus();
    // With the focus in the number box, the characters are typed as they are: slash stays "/"
    // though # goes out as the tone, minus is inserted instead of deleting, and letters are
    // accepted. Tones go to the selected call, 3.
    const KeyCase cases[] = {
        {Qt::Key_1, "1", "1", "sendDtmf 3 1"},
        {Qt::Key_Slash, "/", "1/", "sendDtmf 3 #"},
        {Qt::Key_Period, ".", "1/.", ""},
        {Qt::Key_Plus, "+", "1/.+", ""},
        {Qt::Key_Minus, "-", "1/.+-", ""},
        {Qt::Key_Backspace, "", "1/.+", ""},
        {Qt::Key_A, "a", "1/.+a", ""},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        type(dialer, c.key, c.text);
        EXPECT_EQ(dialer.numberBoxText(), c.box);
        EXPECT_EQ(takeRequests(), c.dtmf.isEmpty() ? QStringList() : QStringList{c.dtmf});
    }
}

TEST_F(DialerTest, EscapeClearsThenFocusesThenHidesTheWindow)
{
    Dialer dialer(settings, calls);
    dialer.show();
    QSignalSpy hide(&dialer, &Dialer::hideWindowRequested);
    typeText(dialer, QStringLiteral("12"));
    // The box holds "12", so the first Escape only empties it and moves the focus there. The
    // window is asked to hide on the second, when nothing is left to clear.
    type(dialer, Qt::Key_Escape);
    EXPECT_EQ(dialer.numberBoxText(), QString());
    EXPECT_EQ(dialer.focusWidget(), child<QComboBox>(dialer, QStringLiteral("numberBox")));
    EXPECT_EQ(hide.count(), 0);
    type(dialer, Qt::Key_Escape);
    EXPECT_EQ(hide.count(), 1);
}

TEST_F(DialerTest, EscapeAndEnterEndTheCallInSingleCallMode)
{
    calls.selectedCall = 4;
    Dialer dialer(settings, calls);
    dialer.show();
    calls.activeCalls = 1;
    // Changing the fake's count does not notify the dialer, so the buttons have to be refreshed by
    // hand.
    dialer.updateCallButtons();
    takeRequests();
    type(dialer, Qt::Key_Escape);
    // With a call active, Enter in the number box ends the call instead of dialling. Together with
    // the Escape above, that makes two identical requests.
    child<QComboBox>(dialer, QStringLiteral("numberBox"))->setFocus();
    type(dialer, Qt::Key_Return);
    EXPECT_EQ(takeRequests(), (QStringList{"hangUpCallAndConference 4", "hangUpCallAndConference 4"}));

    // With no call selected, the end button falls back to ending all calls. The 0 means that held
    // calls are not kept.
    calls.selectedCall = -1;
    child(dialer, QStringLiteral("endCall"))->click();
    EXPECT_EQ(takeRequests(), QStringList{"hangUpAllCalls 0"});
}

TEST_F(DialerTest, CallButtonsInSingleCallMode)
{
    Dialer dialer(settings, calls);
    EXPECT_TRUE(shown(dialer, "call"));
    EXPECT_FALSE(child(dialer, "call")->isEnabled());
    // Redial and backspace take turns: redial shows while the number box is empty, backspace once
    // it has text.
    EXPECT_TRUE(shown(dialer, "redial"));
    EXPECT_FALSE(shown(dialer, "backspace"));

    key(dialer, "1")->click();
    key(dialer, "2")->click();
    EXPECT_EQ(dialer.numberBoxText(), "12");
    EXPECT_EQ(takeRequests(), (QStringList{"sendDtmf -1 1", "sendDtmf -1 2"}));
    EXPECT_TRUE(child(dialer, "call")->isEnabled());
    EXPECT_TRUE(shown(dialer, "backspace"));
    EXPECT_FALSE(shown(dialer, "redial"));

    dialer.show();
    calls.activeCalls = 1;
    dialer.updateCallButtons();
    EXPECT_FALSE(shown(dialer, "call"));
    for (const char *name : {"hold", "endCall", "transfer"})
        EXPECT_TRUE(shown(dialer, name)) << name;
    // The end button takes the focus when the call starts, so that the keyboard can end the call.
    EXPECT_EQ(dialer.focusWidget(), child(dialer, "endCall"));

    calls.activeCalls = 0;
    // Clearing the box also refreshes the call buttons, so updateCallButtons() is not needed after
    // the count drops to 0.
    dialer.clearNumberBox();
    EXPECT_TRUE(shown(dialer, "call"));
    EXPECT_FALSE(child(dialer, "call")->isEnabled());
    EXPECT_FALSE(shown(dialer, "endCall"));
    EXPECT_TRUE(shown(dialer, "redial"));
}

TEST_F(DialerTest, CallButtonsInMultiCallMode)
{
    settings.singleMode = false;
    // Two active calls must not swap the Call button for the hold, end and transfer buttons as in
    // single call mode. Call is disabled here only because the number box is empty.
    calls.activeCalls = 2;
    Dialer dialer(settings, calls);
    EXPECT_TRUE(shown(dialer, "call"));
    EXPECT_FALSE(child(dialer, "call")->isEnabled());
    for (const char *name : {"hold", "endCall", "transfer"})
        EXPECT_FALSE(shown(dialer, name)) << name;

    dialer.setNumberBoxText("200");
    child(dialer, "call")->click();
    EXPECT_EQ(takeRequests(), QStringList{"makeCall 200 0"});
    // In multi call mode the box is emptied after dialling, ready for the next number.
    EXPECT_EQ(dialer.numberBoxText(), QString());
}

TEST_F(DialerTest, DialledNumbersGoToTheTopAndTheFile)
{
    writeSettings("[Dialed]\r\n0=111\r\n1=222\r\n2=333\r\n3=444\r\n");
    // Reloaded before the dialer is built, because its list of dialled numbers is filled from
    // these settings.
    settings = load();
    Dialer dialer(settings, calls);
    auto *box = child<QComboBox>(dialer, "numberBox");
    auto items = [box] {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    };
    EXPECT_EQ(items(), (QStringList{"111", "222", "333", "444"}));

    // The spaces are trimmed, so this matches the existing 333, which moves from third place to
    // the top instead of being added twice.
    dialer.setNumberBoxText(" 333 ");
    child(dialer, "call")->click();
    EXPECT_EQ(items(), (QStringList{"333", "111", "222", "444"}));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(dialer.numberBoxText(), "333");  // single call mode keeps it

    // A call that could not be placed leaves the list alone, so 999 does not appear.
    calls.placeSucceeds = false;
    dialer.setNumberBoxText("999");
    child(dialer, "call")->click();
    EXPECT_EQ(items().size(), 4);

    calls.placeSucceeds = true;
    // Seven new numbers on top of four would make eleven, but the list holds ten. The newest, 11,
    // ends at the top and the oldest, 444, drops out of both the list and the file.
    for (int number = 5; number <= 11; ++number) {
        dialer.clearNumberBox();
        dialer.setNumberBoxText(QString::number(number));
        child(dialer, "call")->click();
    }
    EXPECT_EQ(items(), (QStringList{"11", "10", "9", "8", "7", "6", "5", "333", "111", "222"}));
    EXPECT_TRUE(readUtf16File(settingsPath())
                    .contains("[Dialed]\r\n0=11\r\n1=10\r\n2=9\r\n3=8\r\n4=7\r\n5=6\r\n6=5\r\n7=333\r\n8=111\r\n"
                              "9=222\r\n"));
    EXPECT_FALSE(readUtf16File(settingsPath()).contains("=444"));
}

TEST_F(DialerTest, DeferredDigitsWaitForSend)
{
    Dialer dialer(settings, calls);
    dialer.enterDigits("55?");  // no call: dropped
    EXPECT_EQ(dialer.numberBoxText(), QString());
    EXPECT_FALSE(shown(dialer, "send"));

    calls.selectedCall = 7;
    // The trailing "?" is not shown; it holds the digits back until Send is pressed. The same
    // ending without a selected call was dropped above.
    dialer.enterDigits("123?");
    EXPECT_EQ(dialer.numberBoxText(), "123");
    EXPECT_TRUE(shown(dialer, "send"));
    // While digits are waiting, a keypad key joins them instead of sending its own tone, so 1234
    // goes out in one request.
    key(dialer, "4")->click();
    EXPECT_EQ(dialer.numberBoxText(), "1234");
    EXPECT_TRUE(calls.requests.isEmpty());

    child(dialer, "send")->click();
    EXPECT_EQ(takeRequests(), QStringList{"sendDtmf 7 1234"});
    EXPECT_EQ(dialer.numberBoxText(), QString());
    EXPECT_FALSE(shown(dialer, "send"));

    // Without the "?" the digit is sent to the call at once.
    dialer.enterDigits("9");
    EXPECT_EQ(takeRequests(), QStringList{"sendDtmf 7 9"});
}

TEST_F(DialerTest, StatusTogglesFollowTheSettings)
{
    settings.autoAnswer = "";
    settings.denyIncoming = "";
    settings.recordingPath = "";
    settings.singleMode = true;
    Dialer dialer(settings, calls);
    dialer.resize(250, 500);
    dialer.show();
    // With these options empty and single call mode on, the toggles are not even created, so there
    // is nothing to find.
    EXPECT_TRUE(dialer.findChildren<QPushButton *>(QRegularExpression("^(REC|CONF|AA|AC|DND)$")).isEmpty());
    EXPECT_FALSE(shown(dialer, "voicemail"));

    settings.autoAnswer = "button";
    settings.denyIncoming = "button";
    settings.recordingPath = dir.path();
    settings.singleMode = false;
    settings.DND = true;
    settings.accountId = 1;
    settings.account.voicemailNumber = "*97";
    // The dialer does not watch the settings object, so a change to these options shows only after
    // a rebuild. Pending events are processed next so that the layout has placed the buttons
    // before their positions are compared.
    dialer.rebuildStatusToggles();
    QApplication::processEvents();
    QList<QPushButton *> toggles =
        dialer.findChildren<QPushButton *>(QRegularExpression("^(REC|CONF|AA|AC|DND)$"));
    // findChildren() follows the object tree, not the screen, so the buttons are sorted by
    // position with the rightmost first.
    std::sort(toggles.begin(), toggles.end(), [](QWidget *a, QWidget *b) { return a->x() > b->x(); });
    QStringList rightToLeft;
    for (QPushButton *toggle : toggles)
        rightToLeft << toggle->text() + "/" + toggle->toolTip();
    EXPECT_EQ(rightToLeft, (QStringList{"REC/Call Recording", "CONF/Conference", "AA/Auto Answer",
                                        "AC/Auto Conference", "DND/Do Not Disturb"}));
    // Both depend on a call and start disabled; REC is enabled further down through
    // setCallControls().
    EXPECT_FALSE(child(dialer, "REC")->isEnabled());
    EXPECT_FALSE(child(dialer, "CONF")->isEnabled());
    EXPECT_TRUE(child(dialer, "DND")->isChecked());
    EXPECT_LT(toggles.front()->geometry().right(), child(dialer, "voicemail")->x());

    QSignalSpy dnd(&dialer, &Dialer::doNotDisturbToggled);
    child(dialer, "DND")->click();
    // DND was set to true before the rebuild, so the click turns it off, and it is announced once.
    EXPECT_FALSE(settings.DND);
    EXPECT_EQ(dnd.count(), 1);

    // REC shows the recording state of the selected call, not its own.
    calls.selectedCall = 5;
    calls.records[5] = std::make_shared<CallData>();
    dialer.setCallControls({.recordEnabled = true});
    // The fake notes the request without starting a recorder, so the call is still not recording
    // and the button must go back to unchecked.
    child(dialer, "REC")->click();
    EXPECT_EQ(takeRequests(), QStringList{"toggleRecording 5"});
    EXPECT_FALSE(child(dialer, "REC")->isChecked());

    child(dialer, "voicemail")->click();
    EXPECT_EQ(takeRequests(), QStringList{"makeCall *97 0"});
}

TEST_F(DialerTest, MovingAMutedSliderOnlyUnmutes)
{
    Dialer dialer(settings, calls);
    QSignalSpy saves(&dialer, &Dialer::settingsChanged);
    auto *slider = child<CLevelsSliderCtrl>(dialer, "speakerSlider");
    EXPECT_EQ(slider->value(), 100);

    child(dialer, "speakerMute")->click();
    EXPECT_TRUE(dialer.isSpeakerMuted());
    EXPECT_TRUE(child(dialer, "speakerMute")->isChecked());
    // Changing one mute applies both levels again; the 1 marks the speaker as muted, the 0 the
    // microphone as not.
    EXPECT_EQ(takeRequests(), (QStringList{"applySpeakerLevel 100 1", "applyMicrophoneLevel 100 0"}));

    // The first move while muted only lifts the mute: the stored volume stays at 100 and no save
    // is requested. The next move, to 50, is applied and stored.
    slider->setValue(60);
    EXPECT_FALSE(dialer.isSpeakerMuted());
    EXPECT_FALSE(child(dialer, "speakerMute")->isChecked());
    EXPECT_EQ(settings.volumeOutput, 100);
    EXPECT_EQ(saves.count(), 0);
    takeRequests();

    slider->setValue(50);
    EXPECT_EQ(takeRequests(), QStringList{"applySpeakerLevel 50 0"});
    EXPECT_EQ(settings.volumeOutput, 50);
    EXPECT_EQ(saves.count(), 1);

    // Up from the full level of 100 changes nothing and down takes off 5, so 95 remains.
    dialer.microphoneUp();
    dialer.microphoneDown();
    EXPECT_EQ(settings.volumeInput, 95);

    // With the engine stopped, moving the slider neither applies a level nor changes the stored
    // 50.
    calls.running = false;
    slider->setValue(30);
    EXPECT_TRUE(calls.requests.filter("applySpeakerLevel").isEmpty());
    EXPECT_EQ(settings.volumeOutput, 50);
}

TEST_F(DialerTest, LevelMeterShowsScaledLevelsWhileCallsHaveMedia)
{
    Dialer dialer(settings, calls);
    auto *microphone = child<CLevelsSliderCtrl>(dialer, "microphoneSlider");
    auto *speaker = child<CLevelsSliderCtrl>(dialer, "speakerSlider");
    dialer.show();
    calls.levels = CallOperations::SignalLevels{57, 23};
    dialer.startLevelMeter();
    // Checked without running the event loop, so starting the meter has to read the levels at once
    // rather than on its first tick.
    EXPECT_TRUE(microphone->levelsActive());
    // The two meters scale differently. Microphone 57 divided by 0.95 gives 60; speaker 23 gives
    // 20 and, further down, 46 gives 40, which is a division by 1.15.
    EXPECT_DOUBLE_EQ(microphone->level(), 57 / 0.95);
    EXPECT_DOUBLE_EQ(speaker->level(), 20);

    // Hidden, the meter stands still; shown again, it reads the levels at once.
    dialer.hide();
    calls.levels = CallOperations::SignalLevels{19, 46};
    // Long enough for a running meter to pick up the new levels; the microphone must still show
    // the old 60.
    QTest::qWait(300);
    EXPECT_DOUBLE_EQ(microphone->level(), 57 / 0.95);
    dialer.show();
    EXPECT_DOUBLE_EQ(microphone->level(), 19 / 0.95);
    EXPECT_DOUBLE_EQ(speaker->level(), 40);

    // No levels stands for no call with media. The meter notices this by itself, so the test waits
    // up to two seconds for it to switch off and fall to 0.
    calls.levels.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !speaker->levelsActive(); }, 2000));
    EXPECT_EQ(microphone->level(), 0);
}

}  // namespace
