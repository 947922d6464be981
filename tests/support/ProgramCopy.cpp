/*
 * Copies a program into a folder and links the module found beside the original next to it.
 */
#include "support/ProgramCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Named as the program looks for it (SipEngineModule::kFileName).
const QString kEngineModule = QStringLiteral("brisavoz-sip.so");

}  // namespace

QString copyProgram(const QString &program, const QString &folder)
{
    const QFileInfo original(program);
    const QString copy = QDir(folder).filePath(original.fileName());
    const QString module = original.dir().filePath(kEngineModule);
    // QFile::copy() does not overwrite, so an existing copy makes this fail.
    if (!QDir().mkpath(folder) || !QFile::copy(program, copy))
        return {};
    // A missing module is no error.
    if (QFile::exists(module) && !QFile::link(module, QDir(folder).filePath(kEngineModule)))
        return {};
    return copy;
}
