/*
 * Turns status numbers into text through one table that holds both the engine's codes and SIP
 * response codes. The lookup itself knows nothing of ranges or fallbacks; the functions built on
 * it add those, and the shorter texts are made by cutting the symbol off the full message. Only
 * the text meant for the user goes through Translate, so the others stay in English.
 */
#include "calls/ErrorText.h"

#include "app/LanguagePack.h"

#include <algorithm>

namespace
{

struct Message {
    int status;
    const char *text;
};

// Engine codes and SIP codes can share one table because their numbers do not overlap: the
// engine's are 0 or 70001 and above, SIP's lie within 100-699. Keep each status unique, since the
// lookup returns the first match.
constexpr Message kMessages[] = {
    {StackStatus::Success, "Success"},
    {StackStatus::UnknownError, "Unknown Error (PJ_EUNKNOWN)"},
    {StackStatus::Pending, "Pending operation (PJ_EPENDING)"},
    {StackStatus::InvalidArgument, "Invalid argument (PJ_EINVAL)"},
    {StackStatus::NotFound, "Not found (PJ_ENOTFOUND)"},
    {StackStatus::NoMemory, "Not enough memory (PJ_ENOMEM)"},
    {StackStatus::TimedOut, "Operation timed out (PJ_ETIMEDOUT)"},
    {StackStatus::Busy, "Object is busy (PJ_EBUSY)"},
    {StackStatus::NotSupported, "Option/operation is not supported (PJ_ENOTSUP)"},
    {StackStatus::InvalidOperation, "Invalid operation (PJ_EINVALIDOP)"},
    {StackStatus::Cancelled, "Operation cancelled (PJ_ECANCELLED)"},
    {StackStatus::CannotResolve, "Unable to resolve (PJ_ERESOLVE)"},
    {StackStatus::ConnectionRefused, "Connection refused"},
    {StackStatus::InvalidUri, "Invalid URI (PJSIP_EINVALIDURI)"},
    {StackStatus::InvalidRequestUri, "Invalid Request URI (PJSIP_EINVALIDREQURI)"},
    {StackStatus::UriTooLong, "URI is too long (PJSIP_EURITOOLONG)"},
    {StackStatus::AccountNotFound, "Account or credential not found (PJSIP_EAUTHACCNOTFOUND)"},
    {StackStatus::AccountDisabled, "Account or credential is disabled (PJSIP_EAUTHACCDISABLED)"},
    // SIP responses, with the reason phrases the language packs translate
    {100, "Trying"},
    {180, "Ringing"},
    {181, "Call Is Being Forwarded"},
    {182, "Queued"},
    {183, "Session Progress"},
    {200, "OK"},
    {202, "Accepted"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {305, "Use Proxy"},
    {380, "Alternative Service"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {410, "Gone"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Unsupported URI Scheme"},
    {420, "Bad Extension"},
    {421, "Extension Required"},
    {422, "Session Interval Too Small"},
    {423, "Interval Too Brief"},
    {480, "Temporarily Unavailable"},
    {481, "Call/Transaction Does Not Exist"},
    {482, "Loop Detected"},
    {483, "Too Many Hops"},
    {484, "Address Incomplete"},
    {485, "Ambiguous"},
    {486, "Busy Here"},
    {487, "Request Terminated"},
    {488, "Not Acceptable Here"},
    {489, "Bad Event"},
    {491, "Request Pending"},
    {493, "Undecipherable"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Server Time-out"},
    {505, "Version Not Supported"},
    {513, "Message Too Large"},
    {600, "Busy Everywhere"},
    {603, "Decline"},
    {604, "Does Not Exist Anywhere"},
    {606, "Not Acceptable"},
};

} // namespace

namespace
{

// Scans the table from the top and returns a pointer to a string literal, so the result stays
// valid and is not to be freed. A null result means the table has no entry, and both callers test
// for it.
const char *findMessage(int status)
{
    for (const Message &message : kMessages) {
        if (message.status == status)
            return message.text;
    }
    return nullptr;
}

} // namespace

QString StatusMessage(int status)
{
    if (const char *text = findMessage(status))
        return QString::fromLatin1(text);
    return QStringLiteral("Unknown error %1").arg(status);
}

QString SipReasonPhrase(int code)
{
    // The range check comes before the lookup so that engine codes sharing the table cannot pass
    // for SIP phrases: 0 would otherwise give "Success".
    const char *text = code >= 100 && code <= 699 ? findMessage(code) : nullptr;
    return text ? QString::fromLatin1(text) : QString();
}

namespace
{

// "Invalid URI (PJSIP_EINVALIDURI)" without " (PJSIP_EINVALIDURI)".
QString withoutSymbol(QString message)
{
    const qsizetype symbol = message.lastIndexOf(QLatin1Char('('));
    // Also drops the space before the parenthesis: in "Invalid URI (PJSIP_EINVALIDURI)" it stands
    // at index 12, so 11 characters remain. The lower bound of 0 covers a text that begins with
    // the parenthesis.
    if (symbol >= 0)
        message.truncate(std::max<qsizetype>(symbol - 1, 0));
    return message;
}

} // namespace

QString StackStatusText(int status)
{
    // A SIP code without a phrase gives an empty text here, not "Unknown error 499". Success is 0
    // and takes the other path.
    if (status > 0 && status < 700)
        return SipReasonPhrase(status);
    return withoutSymbol(StatusMessage(status));
}

QString ErrorText(int status)
{
    // The symbol has to go first, because the comparisons below match the bare wording; 171042
    // becomes "Invalid Request URI" and then "Invalid number".
    QString text = withoutSymbol(StatusMessage(status));
    // The user typed a number, not a URI.
    if (text == QLatin1StringView("Invalid Request URI") || text == QLatin1StringView("Invalid URI"))
        text = QStringLiteral("Invalid number");
    return Translate(text);
}
