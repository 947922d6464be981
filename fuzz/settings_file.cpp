// The settings file reader and writer: UTF-16 with its mark, or 8-bit text
// of older versions (UTF-8 or Windows-1252), read, changed and saved again.

#include "FuzzInput.h"
#include "settings/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniFile file(fuzzFile(data, size, "brisavoz.ini"));
    if (file.open() == IniFile::OpenResult::Unusable)
        return 0;
    for (const QString &section : {QStringLiteral("Settings"), QStringLiteral("Account1"), QStringLiteral("Calls")}) {
        for (const QString &key : file.keys(section))
            file.read(section, key);
    }
    file.write(QStringLiteral("Settings"), QStringLiteral("mainX"), QStringLiteral("1"));
    file.renameSection(QStringLiteral("Account2"), QStringLiteral("Account1"));
    file.save();
    return 0;
}
