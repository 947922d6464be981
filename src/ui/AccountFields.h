#pragma once

#include <QString>

struct Account;

// How the account dialog's controls show an account and read it back: the
// entries of its drop-down lists, the numbers typed, which controls apply
// and what must be filled in. Index -1 is a new account, 0 the local one.
namespace AccountFields {

// Transport entries: automatic (empty), "udp", "tcp", "tls".
int transportIndex(const QString &transport);
QString transportValue(int index);
// Media encryption entries: disabled (empty), "optional", "mandatory".
int mediaEncryptionIndex(const QString &srtp);
QString mediaEncryptionValue(int index);

// Leading digits of the typed text; below 1 means the default 300.
int registerRefreshFromText(const QString &text);
// Leading digits of the typed text; below 0 means the default 15.
int keepAliveFromText(const QString &text);

// SIP accounts (new or stored) have a server, a registration and the
// required-field markers; the local account has none of these.
bool isSipAccount(int index);
// Account 1 without a user name is the placeholder of a first run and cannot
// be removed; any later account can.
bool canRemove(int index, const Account &account);
// A SIP account needs its user name and domain.
bool hasRequiredFields(int index, const Account &account);
// The message shown when they are missing (translated).
QString requiredFieldsMessage();

}  // namespace AccountFields
