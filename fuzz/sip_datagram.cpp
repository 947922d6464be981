// Datagrams as they reach the SIP sockets, judged before the stack reads them.

#include "FuzzInput.h"
#include "engine/DatagramScreen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DatagramScreen::isHarmful(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
