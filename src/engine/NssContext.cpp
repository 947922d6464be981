#include "engine/NssContext.h"

#include "app/Log.h"

#include <nss.h>

void holdNssContext()
{
    // Never shut down: NSS stays set up until the process ends.
    static NSSInitContext *const context = [] {
        // No certificate or module database: the SRTP library needs neither.
        NSSInitContext *opened = NSS_InitContext("", "", "", "", nullptr,
                                                 NSS_INIT_READONLY | NSS_INIT_NOCERTDB | NSS_INIT_NOMODDB
                                                     | NSS_INIT_FORCEOPEN | NSS_INIT_NOROOTINIT
                                                     | NSS_INIT_OPTIMIZESPACE);
        if (!opened)
            Log::write(1, "engine", QStringLiteral("NSS not set up: the first engine start takes longer"));
        return opened;
    }();
    (void)context;
}
