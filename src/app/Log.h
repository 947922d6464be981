#pragma once

#include <QString>

#include <functional>

// The program's own log lines. Levels: 1 errors, 3 events, 5 detail.
// Senders name the module: "mainDlg", "global", "Hid".
// Until the SIP engine takes the lines into its log file, errors go to stderr.
namespace Log {

using Sink = std::function<void(int level, const char *sender, const QString &text)>;

void write(int level, const char *sender, const QString &text);
void setSink(Sink sink);

}  // namespace Log
