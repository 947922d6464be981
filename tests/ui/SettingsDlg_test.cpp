// The settings dialog as a user drives it from the main window: what ends up
// in the settings file, and what the next REGISTER or INVITE carries after
// the engine restarted with the new settings.

#include "ui/SettingsDlg.h"

#include "app/LanguagePack.h"
#include "calls/CallManager.h"
#include "engine/EngineController.h"
#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/Kamailio.h"
#include "support/Sipp.h"
#include "ui/CmainDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

namespace {

// Each test writes a settings file, starts a window on it, drives the dialog's controls by their
// object names and then looks at the file or at the SIP traffic. The window and its dialog work on
// the fixture's own settings object, so tests can also watch values in memory.
class SettingsDlgTest : public testing::Test, protected SettingsFixture {
protected:
    QTemporaryDir home;
    std::unique_ptr<CmainDlg> window;

    // Has to happen before a window exists, so that the engine starting with it finds the
    // temporary home.
    void SetUp() override { qputenv("HOME", home.path().toUtf8()); }
    void TearDown() override
    {
        // settings is declared after window and would be destroyed first. The window still uses
        // it, so the window has to go here.
        window.reset();
        // An installed pack is global and would otherwise translate the texts of the tests that
        // follow.
        LanguagePack::uninstall();
    }

    // The main window on the settings file as the test wrote it, with its engine running.
    CmainDlg &startWindow(const QString &settingsText = {})
    {
        // The text is appended after the placeholder is filled, so percent signs in it stay as
        // they are. Its keys belong to [Settings] until it opens a section of its own, such as
        // [Account1].
        writeSettings(QStringLiteral("[Settings]\r\nsourcePort=%1\r\n").arg(freeTcpUdpPort()) + settingsText);
        settings = load();
        window = std::make_unique<CmainDlg>(settings, CmainDlg::StartOptions{});
        window->startEngine();
        EXPECT_TRUE(window->engineStarted());
        return *window;
    }

    // Ctrl+P, as from the main menu's "Settings".
    SettingsDlg *openSettings()
    {
        // With a dialog already open this returns the same one. The result is null if none opened,
        // so callers check it before use.
        QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
        return window->settingsDialog();
    }

    template <typename T>
    static T *control(SettingsDlg *dialog, const char *name)
    {
        // A missing or differently typed control is reported by name. EXPECT is needed because
        // ASSERT cannot be used in a function that returns a value.
        T *found = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void type(SettingsDlg *dialog, const char *box, const QString &text)
    {
        QLineEdit *edit = control<QLineEdit>(dialog, box);
        // Select and delete first, so that an empty text really clears the box. The keys then
        // arrive one at a time, as from a user, and whatever the box does on each change takes
        // place.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    static void click(SettingsDlg *dialog, const char *button)
    {
        // Push buttons, check boxes and radio buttons are all found this way. Clicking a check box
        // toggles it, so the outcome depends on its state before.
        QTest::mouseClick(control<QAbstractButton>(dialog, button), Qt::LeftButton);
    }

    static void pick(SettingsDlg *dialog, const char *box, const QString &entry)
    {
        QComboBox *combo = control<QComboBox>(dialog, box);
        // Looks for the visible text, not the stored value, so the entries depend on the language
        // in use. A failed ASSERT leaves only this helper; the test itself goes on.
        const int index = combo->findText(entry);
        ASSERT_GE(index, 0) << box << " has no " << entry.toStdString();
        combo->setCurrentIndex(index);
    }

    static QStringList entries(const QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // Save, then wait until the engine runs again and the dialog is gone.
    void save(SettingsDlg *dialog)
    {
        click(dialog, "save");
        // The dialog hides at once but lives on until the engine has restarted, which is what the
        // wait below is for. Afterwards the caller's pointer must not be used any more.
        EXPECT_FALSE(dialog->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->settingsDialog(); }, 10000));
        EXPECT_TRUE(window->engine().isStarted());
    }

    QString stored(const char *key) const
    {
        // Reads the raw file rather than the loaded settings, so that defaults filled in while
        // loading cannot hide what was written. The carriage returns are removed first, or they
        // would end up in the captured value. "<absent>" tells a missing key from one stored with
        // an empty value.
        const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QLatin1StringView(key)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(readUtf16File(settingsPath()).remove(u'\r'));
        return match.hasMatch() ? match.captured(1) : QStringLiteral("<absent>");
    }

    // The live object the window was created with, not a copy of the file; it can differ from the
    // file while a dialog is open.
    AppSettings settings;
};

TEST_F(SettingsDlgTest, SaveStoresWhatTheUserChoseAndNormalisesUnknownValues)
{
    // Two of these values are in no list: "sometimes" has to show as "No" and "always" as
    // "Weekly". "all" is a valid entry and has to survive unchanged.
    startWindow(QStringLiteral("autoAnswer=sometimes\r\ndenyIncoming=all\r\nupdatesInterval=always\r\n"
                               "audioCodecs=PCMA/8000/1 PCMU/8000/1\r\nrecordingFormat=wav\r\n"));
    SettingsDlg *dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(openSettings(), dialog);  // one dialog at most

    EXPECT_EQ(control<QComboBox>(dialog, "autoAnswer")->currentText(), QStringLiteral("No"));
    EXPECT_EQ(control<QComboBox>(dialog, "denyIncoming")->currentText(), QStringLiteral("All Calls"));
    EXPECT_EQ(control<QComboBox>(dialog, "updatesInterval")->currentText(), QStringLiteral("Weekly"));
    EXPECT_EQ(control<QComboBox>(dialog, "audioOutputDevice")->itemText(0), QStringLiteral("Default"));
    EXPECT_TRUE(control<QRadioButton>(dialog, "wav")->isChecked());

    // The X beside a box is enabled exactly while the box holds text.
    EXPECT_FALSE(control<QAbstractButton>(dialog, "ringingSoundClear")->isEnabled());
    type(dialog, "ringingSound", QStringLiteral("bell.wav"));
    EXPECT_TRUE(control<QAbstractButton>(dialog, "ringingSoundClear")->isEnabled());
    click(dialog, "ringingSoundClear");
    EXPECT_TRUE(control<QLineEdit>(dialog, "ringingSound")->text().isEmpty());
    EXPECT_FALSE(control<QAbstractButton>(dialog, "ringingSoundClear")->isEnabled());

    // Checking with an empty box fills in public servers; an empty STUN box
    // leaves STUN off although it is checked.
    click(dialog, "dnsSrv");
    EXPECT_EQ(control<QLineEdit>(dialog, "dnsSrvNs")->text(), QLatin1StringView(SettingsConversions::kDefaultNameServers));
    click(dialog, "enableSTUN");
    EXPECT_EQ(control<QLineEdit>(dialog, "STUN")->text(), QLatin1StringView(SettingsConversions::kDefaultStunServer));
    // Blanks instead of nothing: saving trims them, which leaves the empty STUN box that the
    // stored values are checked for below.
    type(dialog, "STUN", QStringLiteral("   "));

    // Space moves a codec to Enabled, Delete moves it back, both from the selection.
    QListWidget *available = control<QListWidget>(dialog, "availableCodecs");
    QListWidget *enabled = control<QListWidget>(dialog, "audioCodecs");
    // The enabled list follows the order of the stored text, A-law first.
    ASSERT_EQ(entries(enabled), (QStringList{QStringLiteral("G.711 A-law"), QStringLiteral("G.711 u-law")}));
    ASSERT_EQ(available->count(), 2);  // G.729 and GSM
    const QString first = available->item(0)->text();
    available->setCurrentRow(0);
    QTest::keyClick(available, Qt::Key_Space);
    // A codec that is moved goes to the end of the other list, which both directions rely on here.
    EXPECT_EQ(entries(enabled).last(), first);
    EXPECT_EQ(available->currentRow(), 0);  // the same place again
    // Three codecs are enabled by now. After each Delete the selection stays on the first row, so
    // pressing it three times from row 0 empties the list. The codec added above was the last one
    // there, so it is moved last and ends the available list.
    enabled->setCurrentRow(0);
    QTest::keyClick(enabled, Qt::Key_Delete);
    QTest::keyClick(enabled, Qt::Key_Delete);
    QTest::keyClick(enabled, Qt::Key_Delete);
    EXPECT_EQ(enabled->count(), 0);
    EXPECT_EQ(entries(available).last(), first);

    pick(dialog, "autoAnswer", QStringLiteral("SIP Header"));
    pick(dialog, "DTMFMethod", QStringLiteral("SIP-INFO"));
    // Numbers keep their leading digits, so "12s" is stored as 12, while "abc" has none and
    // becomes 0.
    type(dialog, "autoAnswerDelay", QStringLiteral("12s"));
    type(dialog, "rtpPortMin", QStringLiteral("abc"));
    // The blanks around the address are dropped; the %s inside it has to be stored untouched.
    type(dialog, "usersDirectory", QStringLiteral("  https://dir.example.org/%s  "));
    click(dialog, "mp3");
    click(dialog, "callWaiting");
    save(dialog);

    EXPECT_EQ(stored("autoAnswer"), QStringLiteral("header"));
    EXPECT_EQ(stored("denyIncoming"), QStringLiteral("all"));
    // Never touched in the dialog: "always" was shown as Weekly, and saving writes Weekly's empty
    // value.
    EXPECT_EQ(stored("updatesInterval"), QString());
    // With no codec enabled the key is still written, with an empty value.
    EXPECT_EQ(stored("audioCodecs"), QString());
    EXPECT_EQ(stored("DTMFMethod"), QStringLiteral("3"));
    EXPECT_EQ(stored("autoAnswerDelay"), QStringLiteral("12"));
    EXPECT_EQ(stored("rtpPortMin"), QStringLiteral("0"));
    EXPECT_EQ(stored("usersDirectory"), QStringLiteral("https://dir.example.org/%s"));
    EXPECT_EQ(stored("dnsSrvNs"), QLatin1StringView(SettingsConversions::kDefaultNameServers));
    EXPECT_EQ(stored("dnsSrv"), QStringLiteral("1"));
    EXPECT_EQ(stored("STUN"), QString());
    EXPECT_EQ(stored("enableSTUN"), QStringLiteral("0"));
    EXPECT_EQ(stored("recordingFormat"), QStringLiteral("mp3"));
    EXPECT_EQ(stored("callWaiting"), QStringLiteral("0"));
    // The "Default" entry is stored as an empty device name, not as its visible text.
    EXPECT_TRUE(load().audioOutputDevice.isEmpty());
}

TEST_F(SettingsDlgTest, CancelStoresNothingAndAnotherOpeningShowsTheStoredValues)
{
    startWindow(QStringLiteral("autoAnswer=all\r\nvolumeRing=100\r\n"));
    // Comparing bytes also catches a file that was written again with the same values in another
    // form.
    const QByteArray before = readBytes(settingsPath());
    SettingsDlg *dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    pick(dialog, "autoAnswer", QStringLiteral("No"));

    // The file chooser opens without waiting; the chosen file goes into the box.
    const QString ringtone = dir.filePath(QStringLiteral("bell.wav"));
    // No playable sound is needed, since the preview is observed through the dialog's signal and
    // not by ear.
    writeBytes(ringtone, "RIFF");
    click(dialog, "chooseRingtone");
    // The chooser is a child of the dialog and does not block, so the test can find it and operate
    // it.
    auto *chooser = dialog->findChild<QFileDialog *>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    chooser->selectFile(ringtone);
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog *>(chooser)->accept();
    EXPECT_EQ(control<QLineEdit>(dialog, "ringingSound")->text(), ringtone);

    // Letting go of the volume slider plays the box's file at the slider's
    // level; the setting keeps its value.
    std::optional<std::pair<QString, int>> preview;
    // The volume is read inside the slot because it holds the slider's level only while the signal
    // is being sent. One press of Left takes the slider from 100 to 99, and after the signal the
    // setting is back at 100.
    QObject::connect(dialog, &SettingsDlg::previewRequested,
                     [&](const QString &file) { preview = {file, settings.volumeRing}; });
    QTest::keyClick(control<QSlider>(dialog, "volumeRing"), Qt::Key_Left);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(*preview, std::make_pair(ringtone, 99));
    EXPECT_EQ(settings.volumeRing, 100);
    click(dialog, "cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->settingsDialog(); }, 2000));
    EXPECT_EQ(readBytes(settingsPath()), before);
    // The "No" picked above must not have reached the settings in memory either, or the next
    // opening would show it.
    EXPECT_EQ(settings.autoAnswer, QStringLiteral("all"));
    dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(control<QComboBox>(dialog, "autoAnswer")->currentText(), QStringLiteral("All Calls"));
}

// After Save the stack runs again with the new source port, and the active
// account registers from it.
TEST_F(SettingsDlgTest, AfterSaveTheAccountRegistersAgainWithTheNewSettings)
{
    Kamailio server;
    server.addUser(QStringLiteral("alice"), QStringLiteral("secret"));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    // The account is active from the start, so the window registers it without any action in the
    // dialog.
    startWindow(QStringLiteral("accountId=1\r\n[Account1]\r\nserver=%1\r\ndomain=%2\r\nusername=alice\r\n"
                               "password=secret\r\n")
                    .arg(server.address(), server.domain()));
    // The first registration has to be in the server's log before saving, because the check below
    // counts on it as one of the two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.log().contains(QStringLiteral("registering sip:alice@")); }, 5000))
        << server.log().toStdString();

    const quint16 newPort = freeTcpUdpPort();
    SettingsDlg *dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "sourcePort", QString::number(newPort));
    save(dialog);
    const QString from = QStringLiteral("from 127.0.0.1:%1/udp").arg(newPort);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // One copy of the log serves all the conditions. The new port shows that traffic comes
            // from the restarted stack; the second "registering" entry shows that the account was
            // accepted again. More than two are allowed, since a registration may be repeated.
            const QString log = server.log();
            return log.contains(QStringLiteral("REGISTER")) && log.contains(from)
                   && log.count(QStringLiteral("registering sip:alice@")) >= 2;
        },
        10000))
        << server.log().toStdString();
    EXPECT_EQ(stored("sourcePort"), QString::number(newPort));
}

// The codec order chosen in the dialog is the order of the next INVITE's offer.
TEST_F(SettingsDlgTest, TheNextInviteOffersTheCodecsInTheNewOrder)
{
    Sipp callee(QStringLiteral(TEST_DATA_DIR "/sipp/uas_answer.xml"));
    ASSERT_TRUE(callee.start());
    // The call goes straight to SIPp's address with no registrar in between, so the local account
    // is switched on instead of setting one up.
    startWindow(QStringLiteral("enableLocalAccount=1\r\naudioCodecs=PCMA/8000/1 PCMU/8000/1\r\n"));
    SettingsDlg *dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    QListWidget *enabled = control<QListWidget>(dialog, "audioCodecs");
    // Row 1 is u-law in the stored order; moving it up one place puts it ahead of A-law.
    enabled->setCurrentRow(1);  // G.711 u-law
    click(dialog, "codecUp");
    ASSERT_EQ(entries(enabled), (QStringList{QStringLiteral("G.711 u-law"), QStringLiteral("G.711 A-law")}));
    save(dialog);

    ASSERT_TRUE(window->calls().makeCall(QStringLiteral("bob@") + callee.address(), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !callee.receivedMessages().isEmpty(); }, 5000));
    // The call begins with the INVITE, so the first message received is the one that carries the
    // offer.
    const QByteArray invite = callee.receivedMessages().first();
    const QRegularExpression media(QStringLiteral("m=audio \\d+ RTP/AVP ([0-9 ]+)"));
    const QString offer = media.match(QString::fromLatin1(sipBody(invite))).captured(1);
    // In RTP/AVP payload type 0 is G.711 u-law and 8 is A-law, so "0 8" is the new order. Only the
    // start is compared, which leaves room for further payload types behind them.
    EXPECT_TRUE(offer.startsWith(QStringLiteral("0 8"))) << invite.toStdString();
    window->calls().hangUpAllCalls(false);
    // Waiting for SIPp to end lets the hang-up reach it before the window is torn down.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !callee.isRunning(); }, 5000));
}

// Fixed in size and large enough for every text, in English and in the
// built-in Portuguese pack, at the normal and at a larger font.
TEST_F(SettingsDlgTest, EveryTextFitsInEnglishAndPortuguese)
{
    startWindow();
    // English has to come first, since the pack stays installed once the second round has begun.
    // The window lives through both rounds, while the dialog is opened anew in each and so picks
    // up the language.
    for (const bool portuguese : {false, true}) {
        if (portuguese) {
            auto pack = std::make_unique<LanguagePack>();
            ASSERT_EQ(pack->load(QStringLiteral(":/lang/pt_BR.lng")), LanguagePack::Loaded);
            LanguagePack::install(std::move(pack));
        }
        SettingsDlg *dialog = openSettings();
        ASSERT_NE(dialog, nullptr);
        // Lets pending layout work finish, so the widths below are the final ones.
        QCoreApplication::processEvents();
        // Equal limits are what makes the dialog fixed in size.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        if (portuguese) {
            EXPECT_EQ(dialog->windowTitle(), Translate(QStringLiteral("Settings")));
        }
        // The size hint is the room a control asks for with its current text and font; anything
        // narrower would cut the text off.
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        // A failure names the box by its object name, as a combo box has no single text of its
        // own.
        for (const QComboBox *box : dialog->findChildren<QComboBox *>())
            EXPECT_GE(box->width(), box->sizeHint().width()) << box->objectName().toStdString();
        dialog->close();
        // The old dialog has to be gone before the next round, or openSettings would return it
        // with its English texts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->settingsDialog(); }, 2000));
    }
}

}  // namespace
