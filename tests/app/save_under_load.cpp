// Saves settings, call history and contacts in a loop, the way the program
// does, until it is killed. Every round sets "mainX" to the round number,
// then adds one history entry and then one contact named after it, so a
// reader can tell which save each file comes from. Usage: save_under_load <portable program folder>

#include "app/AppPaths.h"
#include "contacts/CallHistoryStore.h"
#include "contacts/ContactStore.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    AppSettings settings;
    settings.load(AppPaths::resolve(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/brisavoz"), QString(), {}));
    CallHistoryStore history(settings.file());
    history.load([](const CallHistoryEntry &) { return true; });
    ContactStore contacts(settings.paths.contactsFile, nullptr);
    contacts.load();

    // A kill may have come between the saves of a round: go on after the
    // last round that reached the contacts, the file saved last.
    int lastRound = 0;
    for (const Contact *contact : contacts.all()) {
        if (contact->name.startsWith(u"Round "))
            lastRound = std::max(lastRound, contact->name.mid(6).toInt());
    }
    // The killer's clock starts here, so a slow start does not eat its moments.
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (int round = lastRound + 1;; ++round) {
        settings.mainX = round;
        settings.save();

        CallHistoryEntry entry;
        entry.number = QStringLiteral("sip:%1@example.com").arg(round);
        entry.name = QStringLiteral("Round %1").arg(round);
        entry.time = QDateTime::currentSecsSinceEpoch();
        history.add(entry);

        Contact contact;
        contact.number = QStringLiteral("round-%1").arg(round);
        contact.name = QStringLiteral("Round %1").arg(round);
        contacts.addOrUpdate(contact, true, true, fieldBit(ContactField::Name) | fieldBit(ContactField::Number));
    }
}
