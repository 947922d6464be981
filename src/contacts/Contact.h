#pragma once

#include <QString>

// The fields a contact can carry, named as in files and directory documents.
enum class ContactField {
    Name, Number, Firstname, Lastname, Phone, Mobile, Email, Address, City, State, Zip, Comment, Id,
    Presence, Directory, Info
};

// A set of fields: which fields an update copies.
using ContactFields = quint32;
constexpr ContactFields fieldBit(ContactField field)
{
    return ContactFields(1) << int(field);
}

// Images of the contact list, by index.
enum PresenceImage {
    ImageUnknown = 0, ImageOffline, ImageAway, ImageOnline, ImageOnThePhone, ImageBlank, ImageBusy,
    ImageNotSubscribed
};

// One contact of the phone book.
struct Contact {
    QString name, number, firstname, lastname, phone, mobile, email, address, city, state, zip, comment, id;
    bool presence = false;   // watch the contact's presence
    bool directory = false;  // came from the users directory

    // Not stored in the file.
    QString info;  // third column: given text, later the presence note
    int presenceImage = ImageNotSubscribed;
    bool ringing = false;
    bool stale = false;  // not yet seen in the directory document being merged
    int key = 0;         // names the contact to the presence subscriptions; given by the store

    // The text field of a field name; null for Presence and Directory.
    QString *text(ContactField field);
    const QString *text(ContactField field) const { return const_cast<Contact *>(this)->text(field); }
};

// The text fields in the order the contacts file writes them.
inline constexpr ContactField kTextFields[] = {
    ContactField::Name,  ContactField::Number,  ContactField::Firstname, ContactField::Lastname,
    ContactField::Phone, ContactField::Mobile,  ContactField::Email,     ContactField::Address,
    ContactField::City,  ContactField::State,   ContactField::Zip,       ContactField::Comment,
    ContactField::Id};

// "name", "number", ... as files and documents spell them.
const char *fieldName(ContactField field);
