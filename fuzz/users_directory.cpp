// Users-directory documents: JSON, a contacts file, a Yealink phone book,
// entry / DirectoryEntry lists.

#include "FuzzInput.h"
#include "contacts/UsersDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DirectoryDocument::parse(fuzzBytes(data, size));
    DirectoryDocument::reloadDelaySeconds(fuzzBytes(data, size));
    return 0;
}
