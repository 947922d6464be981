// The phone book at scale: loading a file of 10,000 contacts, filtering the
// Contacts page per keystroke, merging a users directory of 10,000 entries.
// Run by hand: QT_QPA_PLATFORM=offscreen build/bench/contacts_bench

#include "Median.h"
#include "calls/CallTarget.h"
#include "contacts/ContactStore.h"
#include "contacts/ContactsFile.h"
#include "contacts/UsersDirectory.h"
#include "settings/AppSettings.h"
#include "ui/CListCtrl_SortItemsEx.h"
#include "ui/Contacts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kContacts = 10000;
// With an even count medianMs() takes the upper of the two middle values: index 20 / 2 = 10 of the
// sorted times.
constexpr int kRuns = 20;

// The same contacts on each run, so that results can be compared. Index 12 gives "Eva Rocha 12"
// (12 % 8 = 4, 12 % 7 = 5) with the number +5511900000012. The index at the end keeps the names
// unique, though the first and last names repeat after 56 contacts.
std::vector<Contact> makeContacts()
{
    static const char *const kFirst[] = {"Ana", "Bruno", "Carla", "Davi", "Eva", "Fabio", "Gia", "Hugo"};
    static const char *const kLast[] = {"Lima", "Souza", "Reis", "Costa", "Nunes", "Rocha", "Dias"};
    std::vector<Contact> contacts(kContacts);
    for (int index = 0; index < kContacts; ++index) {
        Contact &contact = contacts[size_t(index)];
        contact.firstname = QString::fromLatin1(kFirst[index % 8]);
        contact.lastname = QString::fromLatin1(kLast[index % 7]);
        contact.name = contact.firstname + u' ' + contact.lastname + u' ' + QString::number(index);
        contact.number = QStringLiteral("+55119%1").arg(index, 8, 10, QLatin1Char('0'));
        contact.email = contact.firstname.toLower() + QStringLiteral("@example.org");
        contact.presence = index % 10 == 0;
    }
    return contacts;
}

// A directory listing the same numbers under new names, with a note.
QByteArray makeDirectory()
{
    QByteArray json = "[";
    for (int index = 0; index < kContacts; ++index) {
        if (index > 0)
            json += ',';
        // The number is padded to 8 digits just as in makeContacts(), so entry 12 has the number
        // of contact 12. Different padding would make the entries strangers to the phone book.
        json += "{\"name\":\"Staff " + QByteArray::number(index) + "\",\"number\":\"+55119"
                + QByteArray::number(index).rightJustified(8, '0') + "\",\"info\":\"Floor "
                + QByteArray::number(index % 9) + "\",\"presence\":0}";
    }
    return json + "]";
}

}  // namespace

// All parts work on one store and one page, so their order matters: the loads fill the list that
// the filter then searches, and the merge, which changes the contacts, comes last.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Contacts.xml"));
    {
        const std::vector<Contact> contacts = makeContacts();
        std::vector<const Contact *> pointers;
        // The pointers refer into `contacts`, which must neither change its size nor go away
        // before write() returns.
        for (const Contact &contact : contacts)
            pointers.push_back(&contact);
        ContactsFile::write(path, pointers);
    }

    AppSettings settings;
    ContactStore store(path, nullptr);
    Contacts page(settings, store, QSize(380, 480));
    // Chosen before the first load, so that all loads are timed under the same sort order.
    page.list()->sortBy(ContactStore::NameColumn, Qt::AscendingOrder);
    // A hidden widget ignores repaint(), so without this the times would leave out the drawing.
    page.show();

    std::vector<qint64> loads;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        store.load();
        // repaint() draws at once, while update() would only queue the drawing. This program runs
        // no event loop, so queued drawing would fall outside the measured time.
        page.list()->viewport()->repaint();
        loads.push_back(timer.nsecsElapsed());
    }

    // Typing "ana 12", then deleting it again: each change redraws the list.
    std::vector<qint64> keystrokes;
    // Six characters typed and six deleted make 12 changes a run, 60 in the five runs.
    const QString typed = QStringLiteral("ana 12");
    for (int run = 0; run < 5; ++run) {
        for (int length = 1; length <= typed.size(); ++length) {
            QElapsedTimer timer;
            timer.start();
            page.filterBox()->setText(typed.left(length));
            page.list()->viewport()->repaint();
            keystrokes.push_back(timer.nsecsElapsed());
        }
        // Goes down to length 0, so the next run, and the parts after this one, start with an
        // empty filter.
        for (int length = typed.size() - 1; length >= 0; --length) {
            QElapsedTimer timer;
            timer.start();
            page.filterBox()->setText(typed.left(length));
            page.list()->viewport()->repaint();
            keystrokes.push_back(timer.nsecsElapsed());
        }
    }

    // The name of an incoming caller: every number turned into the URI it calls.
    settings.accountId = 1;
    settings.account.domain = QStringLiteral("voip.example.org");
    // The function holds `settings` by reference and reads the account when called, so the
    // settings must outlive the store; they are declared before it.
    store.setNumberToUri([&settings](const QString &number) {
        const CallTargetContext context{settings.account, settings.accountId, 0, true, 0, -1};
        return DialStringToUri(context, number);
    });
    std::vector<qint64> lookups;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The number is that of the last contact made, index 9999, and the domain is the
        // account's. Both have to follow if kContacts or the domain changes. The name found is not
        // used.
        store.findNameByUri(QStringLiteral("<sip:+5511900009999@voip.example.org>"));
        lookups.push_back(timer.nsecsElapsed());
    }

    // Built once, outside the timed part; parsing it is timed on each run.
    const QByteArray document = makeDirectory();
    std::vector<qint64> merges;
    for (int run = 0; run < 5; ++run) {
        // Loading comes before the timer starts, so reading the contacts file does not count as
        // merging.
        store.load();
        QElapsedTimer timer;
        timer.start();
        DirectoryDocument::merge(store, DirectoryDocument::parse(document));
        page.list()->viewport()->repaint();
        merges.push_back(timer.nsecsElapsed());
    }

    std::printf("contacts: %d, median of the runs\n", kContacts);
    std::printf("load Contacts.xml:            %.2f ms\n", medianMs(loads));
    // The slowest keystroke is shown too, because a median hides a single long pause. Taking the
    // maximum needs a list with entries, which the loops above provide.
    std::printf("filter per keystroke:         %.2f ms (slowest %.2f ms)\n", medianMs(keystrokes),
                double(*std::max_element(keystrokes.begin(), keystrokes.end())) / 1e6);
    std::printf("caller's name by URI:         %.2f ms\n", medianMs(lookups));
    std::printf("merge %d-entry directory:  %.2f ms (parse, merge, save)\n", kContacts, medianMs(merges));
    return 0;
}
