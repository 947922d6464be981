// A message whose Content-Type is multipart but whose body the SIP stack
// cannot split into parts crashes the stack or the SIP library:
// - without a boundary parameter, the stack reads the missing boundary as it
//   sets out to receive the body;
// - with no body, or one in which no part is found (a boundary that never
//   comes, a closing line that does not match), the library crashes reading
//   it, as it does with every INVITE.
// A peer can send one on any transport. A well-formed multipart body (SDP
// beside ISUP from a gateway, say) goes on to the call handling.
//
// The stack parses each message's headers with belle_sip_message_parse_raw()
// and hands each whole message to belle_sip_provider_dispatch_message(); it
// calls both through its symbol table, so the definitions here come first
// and go on to the stack's own:
// - headers announcing a multipart body without a boundary do not parse, so
//   the stack skips the message as it skips any it cannot parse;
// - a request whose multipart body has no parts is answered
//   "400 Bad Request" and a response with one dropped.

#include "app/Log.h"
#include "engine/NextDefinition.h"

#include <belle-sip/belle-sip.h>

#include <cstring>

#include <strings.h>

namespace {

using ParseRaw = belle_sip_message_t *(*)(const char *, size_t, size_t *);
using Dispatch = void (*)(belle_sip_provider_t *, belle_sip_message_t *);

belle_sip_header_content_type_t *multipartType(belle_sip_message_t *message)
{
    auto *type = belle_sip_message_get_header_by_type(message, belle_sip_header_content_type_t);
    const char *mediaType = type ? belle_sip_header_content_type_get_type(type) : nullptr;
    return mediaType && strcasecmp(mediaType, "multipart") == 0 ? type : nullptr;
}

// As the stack looks for it.
bool hasBoundary(belle_sip_header_content_type_t *type)
{
    const char *value = belle_sip_header_get_unparsed_value(BELLE_SIP_HEADER(type));
    return value && std::strstr(value, "boundary=");
}

bool hasParts(belle_sip_message_t *message)
{
    belle_sip_body_handler_t *body = belle_sip_message_get_body_handler(message);
    return body && BELLE_SIP_OBJECT_IS_INSTANCE_OF(body, belle_sip_multipart_body_handler_t)
        && belle_sip_multipart_body_handler_get_parts(reinterpret_cast<belle_sip_multipart_body_handler_t *>(body));
}

}  // namespace

extern "C" belle_sip_message_t *belle_sip_message_parse_raw(const char *buffer, size_t size, size_t *messageSize)
{
    static const auto next = nextDefinition<ParseRaw>("belle_sip_message_parse_raw");
    belle_sip_message_t *message = next ? next(buffer, size, messageSize) : nullptr;
    belle_sip_header_content_type_t *type = message ? multipartType(message) : nullptr;
    if (!type || hasBoundary(type))
        return message;
    Log::write(2, "transport", QStringLiteral("Skipped a SIP message with a multipart body but no boundary"));
    belle_sip_object_unref(message);
    return nullptr;
}

extern "C" void belle_sip_provider_dispatch_message(belle_sip_provider_t *provider, belle_sip_message_t *message)
{
    static const auto next = nextDefinition<Dispatch>("belle_sip_provider_dispatch_message");
    if (next && (!multipartType(message) || hasParts(message))) {
        next(provider, message);
        return;
    }
    Log::write(2, "transport", QStringLiteral("Refused a SIP message whose multipart body has no parts"));
    if (belle_sip_message_is_request(message)) {
        belle_sip_provider_send_response(
            provider, belle_sip_response_create_from_request(BELLE_SIP_REQUEST(message), 400));
    }
    belle_sip_object_unref(message);
}
