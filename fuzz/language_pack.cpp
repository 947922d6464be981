// The language pack loader: mark or none, header lines, entries, escapes.

#include "FuzzInput.h"
#include "app/LanguagePack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LanguagePack pack;
    if (pack.load(fuzzFile(data, size, "pack.lng")) == LanguagePack::Loaded) {
        pack.translate(QStringLiteral("Call"));
        pack.translate(QStringLiteral("Hang Up"));
    }
    return 0;
}
