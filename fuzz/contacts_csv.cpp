// CSV contact imports: UTF-8 with or without mark, UTF-16 with mark.

#include "FuzzInput.h"
#include "contacts/CCSVFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CCSVFile csv;
    if (!csv.open(fuzzFile(data, size, "contacts.csv"), CCSVFile::Mode::Read))
        return 0;
    QStringList fields;
    while (csv.readData(fields))
        CCSVFile::joinRow(fields);
    return 0;
}
