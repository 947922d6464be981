/*
 * Maps a field's enum value to the contact's member that holds its text and to the spelling of its
 * name, so that loops over fields can read, write and update contacts without naming members.
 */
#include "contacts/Contact.h"

QString *Contact::text(ContactField field)
{
    switch (field) {
    case ContactField::Name: return &name;
    case ContactField::Number: return &number;
    case ContactField::Firstname: return &firstname;
    case ContactField::Lastname: return &lastname;
    case ContactField::Phone: return &phone;
    case ContactField::Mobile: return &mobile;
    case ContactField::Email: return &email;
    case ContactField::Address: return &address;
    case ContactField::City: return &city;
    case ContactField::State: return &state;
    case ContactField::Zip: return &zip;
    case ContactField::Comment: return &comment;
    case ContactField::Id: return &id;
    case ContactField::Info: return &info;
    // These two are flags, not texts, so a caller must handle null for them.
    case ContactField::Presence:
    case ContactField::Directory: return nullptr;
    }
    return nullptr;
}

const char *fieldName(ContactField field)
{
    // Indexed by the enum's value, so the order must match ContactField exactly: Email is 6 and
    // finds "email". A field added to one list needs its place in the other.
    static constexpr const char *kNames[] = {"name",  "number", "firstname", "lastname", "phone",    "mobile",
                                             "email", "address", "city",     "state",    "zip",      "comment",
                                             "id",    "presence", "directory", "info"};
    return kNames[int(field)];
}
