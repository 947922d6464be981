// Message-waiting bodies as a server notifies them.

#include "FuzzInput.h"
#include "engine/MessageSummary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    messagesWaiting(QStringLiteral("application/simple-message-summary"), fuzzBytes(data, size));
    return 0;
}
