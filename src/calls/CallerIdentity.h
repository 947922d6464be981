#pragma once

#include <QString>

struct AppSettings;
class ContactLookup;

// Who rings, as the incoming-call popup names the caller.
struct CallerIdentity {
    QString name;
    QString number; // the user part, else the host

    // A number that only repeats the name is not shown a second time.
    bool showsNumber() const { return number != name; }
};

// Reads the asserted identity (P-Asserted-Identity or Remote-Party-Id) when the
// peer sent one, else the remote info. The name is the contact's name for the
// user part on the active account, else the display name, else the number.
CallerIdentity IdentifyCaller(const QString &identity, const QString &remoteInfo, const AppSettings &settings,
                              const ContactLookup &contacts);
