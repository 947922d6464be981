// A peer on TCP or TLS may send a request again over a new connection once
// the first one has closed (a client that reconnects and retransmits). The
// SIP stack finds the transaction the request started and resends its last
// response through the transaction's connection, which it has set to null
// when the connection closed, and crashes on it.
//
// The stack sends every message through belle_sip_channel_queue_message(),
// which it calls through its symbol table, so the definition here comes
// first: a message without a connection is dropped, as one sent on a lost
// connection would be; every other one goes on to the stack's own function.

#include "app/Log.h"
#include "engine/NextDefinition.h"

namespace {

using QueueMessage = int (*)(void *channel, void *message);

}  // namespace

extern "C" int belle_sip_channel_queue_message(void *channel, void *message)
{
    static const auto next = nextDefinition<QueueMessage>("belle_sip_channel_queue_message");
    if (!channel) {
        Log::write(2, "transport", QStringLiteral("A message was not sent: the connection it belongs to is closed"));
        return -1;
    }
    return next ? next(channel, message) : -1;
}
