#pragma once

#include <QString>

// A SIP address split the way the call code reads it; absent parts are empty.
struct SipAddress {
    QString name; // display name; empty when it is "unknown"
    QString user;
    QString host;       // with the port when one was given
    QString parameters; // from the first ";" (or else "?") on, separator included
    QString tail;       // from the first "," of the input on, comma included
};

// Accepts anything from a bare number to `"Bob" <sip:200@pbx;transport=tcp>`.
// Only "sip:" is recognised, and only in lower case.
SipAddress ParseSipAddress(const QString &text);

// The text before the first ":", or all of it.
QString HostWithoutPort(const QString &host);

// True for text that reads as a telephone number: empty, starting with "+",
// or made only of digits, "*", "#" and the separators ". - ( )" and space.
bool IsPhoneNumber(const QString &text);

// True for a dotted address in its canonical form ("10.1" and "010.0.0.1"
// are not), other than 0.0.0.0 and 255.255.255.255.
bool IsIPv4Address(const QString &text);
