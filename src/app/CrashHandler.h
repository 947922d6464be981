#pragma once

#include <QDateTime>
#include <QString>

// On a fatal signal: write a crash report (signal, time, backtrace) into the
// log directory as "dump%Y%m%d%H%M%S.dmp"; then, when the engine was running
// and the program had been up for more than ten seconds, start the program
// anew and end quietly, else end with the signal's default action.
namespace CrashHandler {

void install(const QString &logDir, const QString &programPath, const QDateTime &startTime);
// Set while the SIP engine has started and runs.
void setEngineRunning(bool running);

}  // namespace CrashHandler
