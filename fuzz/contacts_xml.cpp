// The contacts file and XML contact imports.

#include "FuzzInput.h"
#include "contacts/ContactsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ContactsFile::parse(fuzzBytes(data, size));
    return 0;
}
