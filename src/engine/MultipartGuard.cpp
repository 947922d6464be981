// Multipart bodies, as the SIP stack and library cannot take them.
//
// A message whose Content-Type is multipart but whose body the stack cannot
// split into parts crashes the stack or the SIP library:
// - without a boundary parameter, the stack reads the missing boundary as it
//   sets out to receive the body;
// - with no body, or one in which no part is found (a boundary that never
//   comes, a closing line that does not match), the library crashes reading
//   it, as it does with every INVITE.
// A well-formed one the library takes, but it never looks inside for SDP:
// an offer from a gateway to the telephone network (SIP-I, SIP-T: SDP beside
// ISUP) was answered without SDP, and such an answer left the call silent.
//
// The stack parses each message's headers with belle_sip_message_parse_raw()
// and hands each whole message to belle_sip_provider_dispatch_message(); it
// calls both through its symbol table, so the definitions here come first
// and go on to the stack's own:
// - headers announcing a multipart body without a boundary do not parse, so
//   the stack skips the message as it skips any it cannot parse;
// - a request whose multipart body has no parts is answered
//   "400 Bad Request" and a response with one dropped;
// - a request with a part the phone cannot take but is told it must
//   (handling=required) is answered "415 Unsupported Media Type";
// - otherwise the SDP part becomes the message's body, and the other parts,
//   which the phone has no use for, go.

#include "app/Log.h"
#include "engine/NextDefinition.h"

#include <belle-sip/belle-sip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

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

// The value of a part's header, trimmed of the white space around it; empty
// when the part has none.
std::string_view partHeader(const belle_sip_body_handler_t *part, const char *name)
{
    const bctbx_list_t *headers = belle_sip_body_handler_get_headers(part);
    for (const bctbx_list_t *item = headers; item; item = bctbx_list_next(item)) {
        auto *header = static_cast<belle_sip_header_t *>(bctbx_list_get_data(item));
        if (strcasecmp(belle_sip_header_get_name(header), name) != 0)
            continue;
        const char *value = belle_sip_header_get_unparsed_value(header);
        std::string_view text = value ? value : "";
        text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
        text.remove_suffix(text.size() - std::min(text.find_last_not_of(" \t\r\n") + 1, text.size()));
        return text;
    }
    return {};
}

bool startsWithWord(std::string_view text, std::string_view word)
{
    return text.size() >= word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0
        && (text.size() == word.size() || text[word.size()] == ';' || text[word.size()] == ' ');
}

// Content-Disposition: "signal;handling=required" and the like.
bool mustBeUnderstood(std::string_view disposition)
{
    for (size_t start = disposition.find(';'); start != std::string_view::npos;
         start = disposition.find(';', start + 1)) {
        std::string_view parameter = disposition.substr(start + 1);
        parameter = parameter.substr(0, parameter.find(';'));
        std::string text;
        for (char c : parameter) {
            if (c != ' ' && c != '\t')
                text += char(std::tolower(static_cast<unsigned char>(c)));
        }
        if (text == "handling=required")
            return true;
    }
    return false;
}

struct Parts {
    const belle_sip_memory_body_handler_t *sdp = nullptr;
    bool unreadableRequired = false;  // a part besides SDP that the peer says must be understood
};

Parts partsOf(const belle_sip_multipart_body_handler_t *body)
{
    Parts parts;
    for (const bctbx_list_t *item = belle_sip_multipart_body_handler_get_parts(body); item;
         item = bctbx_list_next(item)) {
        auto *part = static_cast<const belle_sip_body_handler_t *>(bctbx_list_get_data(item));
        const bool isSdp = startsWithWord(partHeader(part, "Content-Type"), "application/sdp");
        if (isSdp && !parts.sdp && BELLE_SIP_OBJECT_IS_INSTANCE_OF(part, belle_sip_memory_body_handler_t))
            parts.sdp = reinterpret_cast<const belle_sip_memory_body_handler_t *>(part);
        else if (!isSdp && mustBeUnderstood(partHeader(part, "Content-Disposition")))
            parts.unreadableRequired = true;
    }
    return parts;
}

// The SDP part becomes the whole body, as if it had come alone.
void keepOnlySdp(belle_sip_message_t *message, const belle_sip_memory_body_handler_t *part)
{
    const auto *buffer = static_cast<const char *>(belle_sip_memory_body_handler_get_buffer(part));
    const std::string sdp(buffer ? buffer : "",
                          buffer ? belle_sip_body_handler_get_size(BELLE_SIP_BODY_HANDLER(part)) : 0);
    belle_sip_message_set_body(message, sdp.data(), sdp.size());  // releases the parts
    belle_sip_message_remove_header(message, "Content-Type");
    belle_sip_message_add_header(message,
                                 BELLE_SIP_HEADER(belle_sip_header_content_type_create("application", "sdp")));
    belle_sip_message_remove_header(message, "Content-Length");
    belle_sip_message_add_header(message, BELLE_SIP_HEADER(belle_sip_header_content_length_create(sdp.size())));
}

void answer(belle_sip_provider_t *provider, belle_sip_message_t *request, int code,
            belle_sip_header_t *header = nullptr)
{
    belle_sip_response_t *response = belle_sip_response_create_from_request(BELLE_SIP_REQUEST(request), code);
    if (header)
        belle_sip_message_add_header(BELLE_SIP_MESSAGE(response), header);
    belle_sip_provider_send_response(provider, response);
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
    if (!next) {
        belle_sip_object_unref(message);
        return;
    }
    if (!multipartType(message)) {
        next(provider, message);
        return;
    }
    const bool isRequest = belle_sip_message_is_request(message);
    if (!hasParts(message)) {
        Log::write(2, "transport", QStringLiteral("Refused a SIP message whose multipart body has no parts"));
        if (isRequest)
            answer(provider, message, 400);
        belle_sip_object_unref(message);
        return;
    }
    const Parts parts = partsOf(
        reinterpret_cast<belle_sip_multipart_body_handler_t *>(belle_sip_message_get_body_handler(message)));
    if (isRequest && parts.unreadableRequired
        && strcmp(belle_sip_request_get_method(BELLE_SIP_REQUEST(message)), "ACK") != 0) {
        Log::write(2, "transport", QStringLiteral("Refused a SIP request with a body part it must understand"));
        answer(provider, message, 415, BELLE_SIP_HEADER(belle_sip_header_accept_create("application", "sdp")));
        belle_sip_object_unref(message);
        return;
    }
    if (parts.sdp)
        keepOnlySdp(message, parts.sdp);
    next(provider, message);
}
