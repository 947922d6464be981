#pragma once

#include <QString>

// Where the program's files live. Installed mode keeps per-user data in the
// XDG folders; a copy started from anywhere else is portable and keeps
// everything beside itself. Directory paths end with "/".
struct AppPaths {
    // What the desktop tells; tests pass their own.
    struct Environment {
        QString configHome;   // $XDG_CONFIG_HOME or ~/.config
        QString stateHome;    // $XDG_STATE_HOME or ~/.local/state
        QString desktopDir;   // the user's desktop folder
        static Environment fromSystem();
    };

    bool installed = false;
    QString programPath;
    QString programDir;
    QString baseName;
    QString dataDir;
    QString logDir;
    QString settingsFile;
    QString logFile;
    QString contactsFile;
    QString defaultRecordingsFolder;

    // installDir: the directory the build installs the program into.
    static AppPaths resolve(const QString &programPath, const QString &installDir,
                            const Environment &environment);
    // "dump%Y%m%d%H%M%S.dmp" in the log directory, for the given local time.
    QString crashDumpPath(const QString &timestamp) const;
    // Creates the data and log directories when missing; false when one cannot be made.
    bool createDirectories() const;
};
