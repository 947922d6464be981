#pragma once

#include <QString>

// Finds the name under which the user keeps a SIP address. The contact
// store answers it; until contacts are loaded nothing is known.
class ContactLookup {
public:
    virtual ~ContactLookup() = default;
    // The contact's name for a SIP URI as BuildSipUri forms it; empty when none.
    virtual QString contactName(const QString &sipUri) const = 0;
};

// The lookup of a program without contacts.
class NoContacts : public ContactLookup {
public:
    QString contactName(const QString &) const override { return {}; }
};
