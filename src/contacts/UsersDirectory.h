#pragma once

#include "contacts/Contact.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

struct Account;
struct AppSettings;
class ContactStore;
struct HttpRequest;

// The shared phone book an administrator publishes on a web server: the
// URL built from a template, the documents it may hold, and their merge
// into the contact store as directory contacts.
namespace DirectoryDocument {

struct Entry {
    Contact contact;     // directory set; only the fields in keys are meant
    ContactFields keys;  // the fields that update an existing contact
};

struct Parsed {
    bool merge = false;    // the document lists entries (possibly none)
    bool aborted = false;  // an element that is not an entry ended the list early
    std::vector<Entry> entries;
};

// JSON (an array of objects), or XML: a contacts file, a Yealink phone book,
// or a list of entry / DirectoryEntry elements.
Parsed parse(const QByteArray &body);

// Merges a parsed document; true when the store changed (and was saved).
bool merge(ContactStore &store, const Parsed &document);

// The template with "%s" (user name, password, server), "%%", "{time}",
// "{server}", "{username}", "{password}" and "{md5_password}" replaced.
// Other "%" sequences stay as they are.
QString buildUrl(const QString &urlTemplate, const Account &account, int accountId, qint64 now);
// Seconds until the next load, from the Cache-Control max-age of the
// response headers: 60 to 86400, 3600 when absent.
int reloadDelaySeconds(const QByteArray &headers);
// Whether the URL depends on the account, so it is loaded at registration.
bool dependsOnAccount(const QString &urlTemplate);

}  // namespace DirectoryDocument

// Loads the directory now and again after the delay the server allows
// (timer 1311); the document is merged into the store when it arrives.
class UsersDirectory : public QObject {
    Q_OBJECT
public:
    UsersDirectory(const AppSettings &settings, ContactStore &store, QObject *parent = nullptr);

    void load();
    // The merge of a response; public for the requests that tests make.
    void handleResponse(const HttpRequest &response);
    const QTimer &reloadTimer() const { return reloadTimer_; }

signals:
    void loaded();

private:
    const AppSettings &settings_;
    ContactStore &store_;
    QTimer reloadTimer_;  // 1311
};
