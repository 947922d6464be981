// Pictures of the windows for the documentation: builds the main window on
// a portable folder with a call history of a few days, the conversation
// window with two parties and the incoming-call popup, and saves each as a
// PNG, then the settings dialog. The calls and sound devices are made up (no
// SIP engine runs). Run through
// scripts/screenshots.sh (under Xvfb).

#include "FakeCallOperations.h"
#include "app/LanguagePack.h"
#include "calls/CallStateText.h"
#include "contacts/ContactLookup.h"
#include "contacts/ContactStore.h"
#include "contacts/ContactsFile.h"
#include "conversation/CClosableTabCtrl.h"
#include "conversation/Conversation.h"
#include "conversation/MessagesDlg.h"
#include "settings/AppSettings.h"
#include "ui/AccountDlg.h"
#include "ui/AddDlg.h"
#include "ui/CListCtrl_SortItemsEx.h"
#include "ui/CmainDlg.h"
#include "ui/Contacts.h"
#include "ui/RinginDlg.h"
#include "ui/SettingsDlg.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

// One finished call of the made-up history; historyText turns it into a line of the settings file.
// The day is stored as a distance from today, so the history looks recent whenever the program
// runs.
struct HistoryCall {
    const char *number;
    const char *name;
    int type;
    int daysAgo;
    const char *time;
    int duration;
    const char *info;
};

constexpr HistoryCall kCalls[] = {
    {"0301", "Ana Lima", 1, 3, "09:12", 312, "Normal call clearing"},
    {"+493012345678", "Bruno Weber", 0, 2, "14:40", 95, "Normal call clearing"},
    {"sip:carla@voip.example.org", "Carla Dias", 2, 1, "18:05", 0, "Request Terminated"},
    {"0305", "Davi", 0, 1, "19:30", 4205, "Normal call clearing"},
    {"0302", "Eva Santos", 1, 0, "08:47", 61, "Normal call clearing"},
    {"0307", "", 2, 0, "10:02", 0, "Busy Here"},
};

// Seconds since the epoch of a time of today.
qint64 today(const char *time)
{
    // The text needs seconds, as in "09:58:02". Another form gives an invalid time, which
    // QDateTime takes as midnight.
    return QDateTime(QDate::currentDate(), QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss")))
        .toSecsSinceEpoch();
}

QString historyText()
{
    QString text = QStringLiteral("[Calls]\r\n");
    int slot = 0;
    for (const HistoryCall &call : kCalls) {
        const QDateTime when(QDate::currentDate().addDays(-call.daysAgo),
                             QTime::fromString(QString::fromLatin1(call.time), QStringLiteral("hh:mm")));
        // Gives lines such as 0=0301;Ana Lima;1;(seconds since the epoch);312;Normal call
        // clearing. Each arg call fills the lowest markers still open, so the order of the calls
        // decides which field a value lands in.
        text += QStringLiteral("%1=%2;%3;%4;%5;%6;%7\r\n")
                    .arg(slot++)
                    .arg(QString::fromUtf8(call.number), QString::fromUtf8(call.name))
                    .arg(call.type)
                    .arg(when.toSecsSinceEpoch())
                    .arg(call.duration)
                    .arg(QString::fromUtf8(call.info));
    }
    return text;
}

void writeSettings(const QString &path)
{
    // accountId=1 selects the Account1 section below; makeCall and the account dialog use the same
    // number.
    const QString text = QStringLiteral("[Settings]\r\naccountId=1\r\nactiveTab=0\r\n") + historyText()
                         + QStringLiteral("[Account1]\r\nlabel=Office\r\nserver=voip.example.org\r\n"
                                          "domain=voip.example.org\r\nusername=alice\r\npassword=secret\r\n"
                                          "displayName=Alice Costa\r\nvoicemailNumber=*97\r\n"
                                          "transport=tls\r\nSRTP=optional\r\n");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // FF FE marks the file as little-endian UTF-16. The text follows in the machine's own byte
    // order, two bytes per unit, so mark and text agree on a little-endian machine.
    file.write("\xFF\xFE", 2);
    file.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// A phone book of a few dozen people, some of them watched.
void writeContacts(const QString &path)
{
    static const char *const kFirst[] = {"Ana", "Bruno", "Carla", "Davi", "Eva", "Fabio", "Gabriela", "Heitor",
                                         "Isabel", "Joao", "Karina", "Lucas", "Marta", "Nuno"};
    static const char *const kLast[] = {"Lima", "Weber", "Dias", "Santos", "Costa", "Rocha", "Nunes"};
    std::vector<Contact> contacts;
    for (int index = 0; index < 36; ++index) {
        Contact contact;
        contact.firstname = QString::fromLatin1(kFirst[index % 14]);
        // Multiplying by 3 walks through all seven last names before one repeats. Full names
        // repeat after 14 entries, so 0, 14 and 28 are all Ana Lima and differ by number.
        contact.lastname = QString::fromLatin1(kLast[(index * 3) % 7]);
        contact.name = contact.firstname + u' ' + contact.lastname;
        contact.number = index % 9 == 4 ? QStringLiteral("sip:%1@voip.example.org").arg(contact.firstname.toLower())
                                        : QStringLiteral("03%1").arg(index + 10);
        // Both parts keep four digits over the whole loop: 4000 and 1000 for the first entry, 5295
        // and 2855 for the last.
        contact.mobile = QStringLiteral("+55 11 9%1-%2").arg(4000 + index * 37).arg(1000 + index * 53);
        contact.email = contact.firstname.toLower() + QStringLiteral("@example.org");
        contact.city = QStringLiteral("S\u00e3o Paulo");
        // Two of every three are watched, 24 of the 36; showPresence passes over the rest.
        contact.presence = index % 3 != 2;
        contacts.push_back(contact);
    }
    // Pointers are taken only after the vector is complete, because push_back may move its
    // elements and leave earlier pointers dangling.
    std::vector<const Contact *> pointers;
    for (const Contact &contact : contacts)
        pointers.push_back(&contact);
    ContactsFile::write(path, pointers);
}

// What the watched contacts report, in turn; one phone rings.
void showPresence(CmainDlg &window)
{
    struct Report {
        int image;
        bool ringing;
        const char *text;
    };
    static constexpr Report kReports[] = {{ImageOnline, false, "Online"},       {ImageAway, false, "Away"},
                                          {ImageOnline, false, "Online"},       {ImageBusy, false, "In a meeting"},
                                          {ImageOffline, false, "Offline"},     {ImageOnThePhone, false, "On the phone"},
                                          {ImageOnline, false, "Online"},       {ImageUnknown, false, "?"}};
    int turn = 0;
    bool rang = false;
    for (const Contact *contact : window.contactStore().all()) {
        if (!contact->presence)
            continue;
        // The turn is used up before the test for Carla, so the one who rings still consumes a
        // report. After eight watched contacts the list starts over.
        const Report &report = kReports[turn++ % 8];
        // Only the first watched Carla in the store's order rings; a later one gets an ordinary
        // report.
        if (!rang && contact->name.startsWith(QStringLiteral("Carla"))) {
            window.contactsPage()->presenceChanged(contact->key, ImageOnThePhone, true, QStringLiteral("Ringing"));
            rang = true;
            continue;
        }
        window.contactsPage()->presenceChanged(contact->key, report.image, report.ringing,
                                               QString::fromLatin1(report.text));
    }
}

// Saves what the window shows, after giving the window system time to show it.
bool save(QWidget &window, const QDir &output, const char *file)
{
    // The program never enters the application's own event loop, so this local one, run for 200
    // ms, is what lets layout, painting and queued events happen before the picture is taken.
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    // grab renders the widget itself, so windows lying over it do not matter. The file suffix
    // selects the PNG format.
    const bool saved = window.grab().save(output.filePath(QString::fromLatin1(file)));
    if (!saved)
        std::fprintf(stderr, "cannot write %s\n", file);
    return saved;
}

// The state and the status stay at their defaults here; playCall sets them step by step, and the
// popup's call gets its state in main.
CallInfo makeCall(int id, CallRole role, const char *remote)
{
    CallInfo call;
    call.id = id;
    call.role = role;
    call.accountId = 1;
    call.remoteInfo = QString::fromUtf8(remote);
    call.callIdHeader = QStringLiteral("screenshot-%1").arg(id);
    return call;
}

// A call's states as the call handling writes them to its tab, each at its time.
struct Step {
    CallState state;
    int status;
    const char *statusText;
    const char *time;
};

// The call is a copy, so the caller's object keeps its first state. The clock is a reference to
// the variable that the windows read, which is how each step gets its own time.
void playCall(MessagesDlg &messages, FakeCallOperations &calls, qint64 &now, CallInfo call,
              std::initializer_list<Step> steps, bool select)
{
    for (const Step &step : steps) {
        // The clock moves before anything is written to the tab, so the texts of this step carry
        // its time.
        now = today(step.time);
        call.state = step.state;
        call.lastStatus = step.status;
        call.lastStatusText = QString::fromLatin1(step.statusText);
        call.mediaStatus = step.state == CallState::Confirmed ? MediaStatus::Active : MediaStatus::None;
        // The fake learns the new state before the window does, so whatever the window asks it
        // about this call matches the step being shown.
        calls.calls[call.id] = call;
        Conversation *tab = messages.OpenTab(call.remoteInfo, {}, select, &call);
        const bool ringing = call.state == CallState::Incoming || call.state == CallState::Early;
        messages.setCallStatus(*tab, CallStateText(call), ringing);
    }
    // The copy still holds the last step here. An ended call is taken out of the fake first, so
    // callEnded finds it gone; a call whose steps stop earlier stays there as a live one.
    if (call.state == CallState::Disconnected) {
        calls.calls.erase(call.id);
        messages.callEnded(call);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Checked after QApplication is built, because that removes the options it knows from argc and
    // argv. Exit code 2 means a missing folder argument, 1 a picture that could not be saved.
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshots <folder>\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    // The language of BRISAVOZ_LANG, e.g. pt_BR for the built-in pack.
    loadEmbeddedPackForLocale();
    // Settings and contacts live in this folder, which is deleted with all its content when main
    // returns.
    QTemporaryDir folder;
    const AppPaths paths = AppPaths::resolve(folder.filePath(QStringLiteral("brisavoz")), QString(), {});
    // Both files must exist before the settings are loaded and the main window is built, since
    // those read them and not the tables above.
    writeSettings(paths.settingsFile);
    writeContacts(paths.contactsFile);
    AppSettings settings;
    settings.load(paths);

    CmainDlg window(settings, {});
    window.show();
    showPresence(window);
    // Needs one file name for each tab, in tab order, because the loop uses the tab number as
    // index up to TabCount.
    const char *tabs[] = {"main-phone.png", "main-logs.png", "main-contacts.png"};
    for (int tab = 0; tab < CmainDlg::TabCount; ++tab) {
        window.selectTab(tab);
        if (!save(window, output, tabs[tab]))
            return 1;
    }
    // Widened, the Logs page shows every column and the sort arrow.
    window.selectTab(CmainDlg::LogsTab);
    // The width stays at 640 for the Contacts page as well, so it is set only once.
    window.resize(640, window.height());
    if (!save(window, output, "main-logs-wide.png"))
        return 1;
    // Widened, the Contacts page shows the presence notes.
    window.selectTab(CmainDlg::ContactsTab);
    if (!save(window, output, "main-contacts-wide.png"))
        return 1;
    Contacts *contactsPage = window.contactsPage();
    // editSelected works on the current row, so a row has to be chosen first; row 3 needs at least
    // four contacts in the list.
    contactsPage->list()->setCurrentIndex(contactsPage->list()->model()->index(3, 0));
    contactsPage->editSelected();
    if (!save(contactsPage->contactDialog(), output, "contact-dialog.png"))
        return 1;
    contactsPage->contactDialog().hide();
    window.hide();

    auto *account = new AccountDlg(settings, &window);
    // Fills the dialog from the Account1 section that writeSettings wrote.
    account->load(1);
    account->show();
    if (!save(*account, output, "account.png"))
        return 1;
    account->close();

    FakeCallOperations calls;
    const NoContacts contacts;
    // Serves as the clock of both conversation windows. Their lambdas refer to it, so it is
    // declared before them and outlives them.
    qint64 now = 0;
    MessagesDlg messages(settings, calls, contacts, false, [&now] { return now; });
    messages.resize(550, 400);
    // Answered at 09:58:11 and ended at 10:01:46, so the talk lasts 3 minutes 35 seconds. Playing
    // this call first puts its tab at index 0, which the second picture relies on.
    playCall(messages, calls, now,
             makeCall(2, CallRole::Caller, "\"Bruno Weber\" <sip:+493012345678@voip.example.org>"),
             {{CallState::Calling, 0, "", "09:58:02"},
              {CallState::Early, 180, "Ringing", "09:58:03"},
              {CallState::Confirmed, 200, "OK", "09:58:11"},
              {CallState::Disconnected, 200, "Normal call clearing", "10:01:46"}},
             false);
    // The steps stop at Confirmed, so this call stays live in the fake, and its tab is the
    // selected one in the first picture.
    playCall(messages, calls, now, makeCall(1, CallRole::Callee, "\"Ana Lima\" <sip:0301@voip.example.org>"),
             {{CallState::Incoming, 0, "", "10:14:30"},
              {CallState::Connecting, 200, "OK", "10:14:36"},
              {CallState::Confirmed, 200, "OK", "10:14:36"}},
             true);
    if (!save(messages, output, "conversation.png"))
        return 1;
    // The other tab: its call has ended, so the party can be called again.
    messages.tabs()->setCurrentIndex(0);
    if (!save(messages, output, "conversation-ended.png"))
        return 1;
    messages.hide();

    // Three parties joined into one conference.
    MessagesDlg conference(settings, calls, contacts, false, [&now] { return now; });
    conference.resize(550, 400);
    const char *members[] = {"\"Ana Lima\" <sip:0301@voip.example.org>", "\"Davi\" <sip:0305@voip.example.org>",
                             "\"Eva Santos\" <sip:0302@voip.example.org>"};
    for (int member = 0; member < 3; ++member) {
        const int callId = 10 + member;
        auto record = std::make_shared<CallData>(callId);
        // The record is marked and handed to the fake before the call is played, so the window can
        // already find it as a conference member while the tab is being filled.
        record->inConference = true;
        calls.records[callId] = record;
        // Every member replays the same times, so the clock jumps back from 11:22:05 to 11:20:02
        // at the start of the next round.
        playCall(conference, calls, now, makeCall(callId, CallRole::Caller, members[member]),
                 {{CallState::Calling, 0, "", "11:20:02"},
                  {CallState::Early, 180, "Ringing", "11:20:04"},
                  {CallState::Confirmed, 200, "OK", "11:20:09"}},
                 true);
        // Each waited on hold until the next one joined.
        now = today("11:21:30");
        Conversation *tab = conference.conversationOfCall(callId);
        // The first argument is the new media state and the second the one before it: active to
        // hold here, and the reverse 35 seconds later.
        conference.setCallStatus(*tab, MediaStatusText(MediaStatus::LocalHold, MediaStatus::Active), false);
        now = today("11:22:05");
        conference.setCallStatus(*tab, MediaStatusText(MediaStatus::Active, MediaStatus::LocalHold), false);
        conference.checkCallTab(callId);
    }
    // Call ids run from 10 to 12, so this is Eva Santos, the member added last, whose tab was
    // selected last.
    calls.selectedCall = 12;
    conference.showCallButtons(true);
    if (!save(conference, output, "conference.png"))
        return 1;
    conference.hide();

    CallInfo ringing = makeCall(3, CallRole::Callee, "\"Carla Dias\" <sip:0303@voip.example.org>");
    // Set by hand because this call does not go through playCall: the popup gets it directly,
    // without a conversation tab.
    ringing.state = CallState::Incoming;
    // Call and record are locals of main, so they outlast the popup's time on screen.
    CallData record(ringing.id);
    auto *popup = new RinginDlg(settings, calls, contacts, ringing.id, ringing, record);
    popup->show();
    if (!save(*popup, output, "incoming-call.png"))
        return 1;
    popup->close();

    SettingsDlg::Sources sources;
    // Filled in before the dialog is built, which receives the sources in its constructor. The
    // other sources keep their defaults.
    sources.devices = {{QStringLiteral("Built-in Audio Analog Stereo"), true, true},
                       {QStringLiteral("USB Headset"), true, true}};
    auto *settingsDialog = new SettingsDlg(settings, sources);
    settingsDialog->show();
    if (!save(*settingsDialog, output, "settings.png"))
        return 1;
    settingsDialog->close();
    return 0;
}
