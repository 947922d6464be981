/*
 * Turns the program's path, the install directory and the desktop's folders into the full set of
 * file paths. fromSystem gathers those folders, resolve picks the installed or portable layout and
 * joins the names, and neither creates anything on disk. createDirectories therefore has to
 * succeed before a first write into dataDir or logDir.
 */
#include "app/AppPaths.h"

#include "app/Product.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {


QString withSlash(const QString &dir)
{
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

QString canonicalDir(const QString &dir)
{
    // canonicalFilePath is empty for a path that does not exist; without the fallback, two
    // different missing directories would compare equal.
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(dir) : canonical;
}

QString xdgDir(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is ignored like an unset one: XDG_CONFIG_HOME=conf still gives .config
    // below the home directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + u'/' + fallbackBelowHome;
}

}  // namespace

AppPaths::Environment AppPaths::Environment::fromSystem()
{
    return {xdgDir("XDG_CONFIG_HOME", QStringLiteral(".config")),
            xdgDir("XDG_STATE_HOME", QStringLiteral(".local/state")),
            QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)};
}

AppPaths AppPaths::resolve(const QString &programPath, const QString &installDir,
                           const Environment &environment)
{
    AppPaths paths;
    const QFileInfo program(programPath);
    paths.programPath = program.absoluteFilePath();
    // A symbolic link at the program itself is not followed, so a link placed in another folder
    // makes that folder the program's directory.
    paths.programDir = program.absolutePath();
    // The file name without its last extension: "brisavoz" stays "brisavoz".
    paths.baseName = program.completeBaseName().isEmpty() ? program.fileName()
                                                           : program.completeBaseName();

    paths.installed = !installDir.isEmpty()
                      && canonicalDir(installDir) == canonicalDir(paths.programDir);
    if (paths.installed) {
        paths.dataDir = withSlash(environment.configHome) + kProductName + u'/';
        paths.logDir = withSlash(environment.stateHome) + kProductName + u'/';
        paths.defaultRecordingsFolder = withSlash(environment.desktopDir) + QStringLiteral("Recordings");
    } else {
        // For example, /media/stick/brisavoz gives /media/stick/ here, then
        // /media/stick/brisavoz.ini and /media/stick/brisavoz_log.txt below.
        paths.dataDir = withSlash(paths.programDir);
        paths.logDir = paths.dataDir;
        paths.defaultRecordingsFolder = QStringLiteral("Recordings");
    }
    paths.settingsFile = paths.dataDir + paths.baseName + QStringLiteral(".ini");
    paths.logFile = paths.logDir + paths.baseName + QStringLiteral("_log.txt");
    paths.contactsFile = paths.dataDir + QStringLiteral("Contacts.xml");
    return paths;
}

QString AppPaths::crashDumpPath(const QString &timestamp) const
{
    return logDir + QStringLiteral("dump") + timestamp + QStringLiteral(".dmp");
}

bool AppPaths::createDirectories() const
{
    return QDir().mkpath(dataDir) && QDir().mkpath(logDir);
}
