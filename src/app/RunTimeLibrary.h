#pragma once

#include <dlfcn.h>

// Looks up a function of a library loaded with dlopen(); false when the
// library has no such function.
template <typename Function>
bool resolveFunction(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}
