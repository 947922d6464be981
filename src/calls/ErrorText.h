#pragma once

#include <QString>

// Status codes the engine reports, numbered as pjsip numbers them so callers
// and logs read the same codes whatever library runs underneath. SIP response
// codes (100-699) are reported as they are.
namespace StackStatus
{
enum : int {
    Success = 0,
    UnknownError = 70001,
    Pending = 70002,
    InvalidArgument = 70004,
    NotFound = 70006,
    NoMemory = 70007,
    TimedOut = 70009,
    Busy = 70011,
    NotSupported = 70012,
    InvalidOperation = 70013,
    Cancelled = 70014,
    CannotResolve = 70018,
    ConnectionRefused = 120111,  // the system's ECONNREFUSED
    InvalidUri = 171039,
    InvalidRequestUri = 171042,
    UriTooLong = 171043,
    AccountNotFound = 171107,
    AccountDisabled = 171108,
};
} // namespace StackStatus

// The stack's own message for a status, such as "Invalid URI (PJSIP_EINVALIDURI)",
// the reason phrase of a SIP response code, or "Unknown error %d".
QString StatusMessage(int status);

// The standard reason phrase of a SIP response code; empty for a code the
// stack has no text for.
QString SipReasonPhrase(int code);

// The stack's message for a status without the symbol in parentheses, not
// yet translated; for a SIP response code its standard reason phrase, empty
// when the stack has none.
QString StackStatusText(int status);

// The message shown to the user: without the symbol in parentheses, invalid
// URIs read "Invalid number", translated.
QString ErrorText(int status);
