// What the engine's code hands the program when it is loaded as a module or
// linked in: its engine on liblinphone.

#include "engine/LinphoneEngine.h"
#include "engine/NssContext.h"
#include "engine/SipEngineModule.h"

namespace {

SipEngine *makeEngine(EventQueue &events, const QString &libraryFolder)
{
    return new LinphoneEngine(events, libraryFolder);
}

[[maybe_unused]] const bool provided = [] {
    SipEngineModule::provide({&makeEngine, &holdNssContext});
    return true;
}();

}  // namespace
