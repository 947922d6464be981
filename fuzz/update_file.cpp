// The update information file from the maker's web server.

#include "FuzzInput.h"
#include "app/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UpdateCheck::newerOffer(200, fuzzBytes(data, size), QStringLiteral("0.1.0"));
    return 0;
}
