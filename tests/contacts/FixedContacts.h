#pragma once

#include "contacts/ContactLookup.h"

#include <QString>

#include <map>

// A contact lookup with the names a test gives it, keyed by SIP URI.
class FixedContacts : public ContactLookup {
public:
    std::map<QString, QString> names;

    QString contactName(const QString &uri) const override
    {
        const auto found = names.find(uri);
        return found == names.end() ? QString() : found->second;
    }
};
