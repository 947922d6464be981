#pragma once

#include <dlfcn.h>

// The definition of a function that a definition of our own stands in front
// of: the next one in the lookup order after this program or module (the SIP
// stack's). Null when there is none.
template <typename Function>
Function nextDefinition(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
