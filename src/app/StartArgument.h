#pragma once

#include <QString>

// What the program's one argument means for this start.
struct StartArgument {
    // First instance: the argument "/exit", "/answer" or "/hangupall" has
    // nothing to act on, so the program ends at once.
    bool exitAtOnce = false;
    // "/hidden": no window, no tray icon, no translated captions.
    bool hidden = false;
    // The main window stays out of sight after this start. On the very first
    // run (settings file just created) only "/hidden" keeps it away.
    bool keepOutOfSight = false;
    // What is left to process once the engine has started.
    QString pending;

    static StartArgument forFirstInstance(const QString &argument, bool settingsFileExisted, bool silent);

    // Second instance: what to hand to the running one.
    enum class Relay { Close, Nothing, BringToFront, Command };
    static Relay forSecondInstance(const QString &argument);
};
