// The dial-plan compiler and matcher: a plan (up to the first zero byte) and
// a number to rewrite with it.

#include "FuzzInput.h"
#include "calls/DialPlan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [plan, number] = fuzzTextPair(data, size);
    ApplyDialPlan(plan, number);
    return 0;
}
