/*
 * Maps an argument string to an action and its text. parse() first cleans the argument, then tries
 * the "rivo:" prefix, the slash commands and finally a call, so text that matches no command is
 * treated as an address. Whether that address yields a number is decided separately by
 * numberToPlace().
 */
#include "app/RemoteCommand.h"

#include "app/ControlCharacters.h"

#include <algorithm>
#include <array>
#include <utility>

namespace
{

using Action = RemoteCommand::Action;

// Trimmed, cut at its first control character (what follows a line break
// is no part of a number or command), and unwrapped from one pair of double
// quotes.
QString prepared(const QString &argument)
{
    // Trimming comes first so that a leading line break does not cut the text to nothing. Quotes
    // come off last, once the cut has exposed the closing one: a quoted number followed by a line
    // break and more text still unwraps.
    QString text = argument.trimmed();
    const auto control = std::find_if(text.cbegin(), text.cend(), IsControlCharacter);
    text = text.left(control - text.cbegin()).trimmed();
    // The size check keeps a lone quote from counting as both ends of a pair.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

// Removes at most one scheme, in any case: "SIP:100" gives "100", and "sip:tel:5" gives "tel:5".
QString withoutScheme(const QString &address)
{
    for (const QLatin1StringView scheme :
         {QLatin1StringView("sip:"), QLatin1StringView("tel:"), QLatin1StringView("callto:")}) {
        if (address.startsWith(scheme, Qt::CaseInsensitive))
            return address.mid(scheme.size());
    }
    return address;
}

RemoteCommand callRequest(const QString &address)
{
    return {Action::Call, withoutScheme(address)};
}

// Only a non-empty target transfers.
RemoteCommand withText(Action action, const QString &text)
{
    return text.isEmpty() ? RemoteCommand{} : RemoteCommand{action, text};
}

// Words match whole and case-sensitively, before the fallbacks: "micup" is a command,
// "transfer_200" transfers to "200", and "100" becomes a call. "transfer_" alone yields no action.
RemoteCommand rivoCommand(const QString &word)
{
    static const std::array<std::pair<QLatin1StringView, Action>, 10> kWords{{
        {QLatin1StringView("minimize"), Action::Minimize},
        {QLatin1StringView("answer"), Action::Answer},
        {QLatin1StringView("hangupall"), Action::HangUpAll},
        {QLatin1StringView("hold"), Action::Hold},
        {QLatin1StringView("micmute"), Action::MicMute},
        {QLatin1StringView("speakmute"), Action::SpeakerMute},
        {QLatin1StringView("micup"), Action::MicUp},
        {QLatin1StringView("micdown"), Action::MicDown},
        {QLatin1StringView("speakup"), Action::SpeakerUp},
        {QLatin1StringView("speakdown"), Action::SpeakerDown},
    }};
    for (const auto &[text, action] : kWords) {
        if (word == text)
            return {action, {}};
    }
    const QLatin1StringView transfer("transfer_");
    if (word.startsWith(transfer))
        return withText(Action::Transfer, word.mid(transfer.size()));
    if (word.isEmpty())
        return {};
    return callRequest(word);
}

} // namespace

RemoteCommand RemoteCommand::parse(const QString &argument)
{
    const QString text = prepared(argument);
    if (text.isEmpty())
        return {};
    const QLatin1StringView rivo("rivo:"), dtmf("/dtmf:"), transfer("/transfer:");
    if (text.startsWith(rivo))
        return rivoCommand(text.mid(rivo.size()));
    if (text == QLatin1StringView("/answer"))
        return {Action::Answer, {}};
    if (text == QLatin1StringView("/hangupall"))
        return {Action::HangUpAll, {}};
    if (text.startsWith(dtmf))
        return withText(Action::Dtmf, text.mid(dtmf.size()));
    if (text.startsWith(transfer))
        return withText(Action::Transfer, text.mid(transfer.size()));
    return callRequest(text);
}

// "100" and "100 " both give "100", while "100 Ana" gives an empty string because text follows the
// blank.
QString RemoteCommand::numberToPlace(const QString &address)
{
    const qsizetype blank = address.indexOf(u' ');
    if (blank < 0)
        return address.trimmed();
    if (!address.mid(blank + 1).trimmed().isEmpty())
        return {};
    return address.left(blank).trimmed();
}
