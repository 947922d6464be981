#pragma once

#include "contacts/ContactLookup.h"
#include "contacts/ContactStore.h"

// Names of callers and called parties, from the contact store.
class ContactStoreLookup : public ContactLookup {
public:
    explicit ContactStoreLookup(ContactStore &store) : store_(store) {}
    QString contactName(const QString &sipUri) const override { return store_.findNameByUri(sipUri); }

private:
    ContactStore &store_;
};
