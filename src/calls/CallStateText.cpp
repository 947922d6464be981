/*
 * Turns what is known of a call into the translated text and the icon number shown for it. State
 * texts, media texts and the duration display are separate entry points that share only small
 * helpers and keep no state between calls, so everything they need, the previous media status
 * included, comes in as an argument. An empty text is a regular answer and means there is nothing
 * to show.
 */
#include "calls/CallStateText.h"

#include "app/LanguagePack.h"
#include "calls/ErrorText.h"
#include "calls/FormatDuration.h"

namespace
{

// Takes the status text after the caller has replaced the unresolved-host case. The checks run
// from particular to general, and a status that none of them claims is returned untranslated.
QString disconnectedText(const CallInfo &info, const QString &statusText)
{
    if (info.lastStatus == 200)
        return Translate(QStringLiteral("Call Ended"));
    if (info.lastStatus == 487)
        return Translate(QStringLiteral("Cancel"));
    // A 5xx status gets the "Server Failure" wording only while a numbered account is set; with
    // accountId 0 the plain status text is returned instead.
    if (info.lastStatus >= 500 && info.lastStatus <= 599 && info.accountId != 0)
        return QStringLiteral("Server Failure: %1 %2").arg(info.lastStatus).arg(Translate(statusText));
    return statusText;
}

// Whole seconds, half a second and more upwards.
int roundedSeconds(qint64 milliseconds)
{
    // Adding 500 before the integer division rounds to the nearest second: 1499 ms gives 1, 1500
    // ms gives 2.
    return int((milliseconds + 500) / 1000);
}

} // namespace

QString CallStateText(const CallInfo &info)
{
    // The engine reports a host it could not find with the stack's status.
    const QString statusText = info.lastStatus == StackStatus::CannotResolve
                                   ? QStringLiteral("Cannot get IP address of the called host.")
                                   : info.lastStatusText;

    switch (info.state) {
    case CallState::Calling:
        return Translate(QStringLiteral("Calling")) + QStringLiteral("...");
    case CallState::Incoming:
        return Translate(QStringLiteral("Incoming Call"));
    case CallState::Early:
        return Translate(statusText);
    case CallState::Connecting:
        return Translate(QStringLiteral("Connecting")) + QStringLiteral("...");
    case CallState::Confirmed:
        return Translate(QStringLiteral("Connected"));
    case CallState::Disconnected:
        return disconnectedText(info, statusText);
    case CallState::Null:
        break;
    }
    return {};
}

int CallStateIcon(const CallInfo &info)
{
    return info.role == CallRole::Callee ? IncomingCallIcon : OutgoingCallIcon;
}

StatusText CallDurationText(const std::vector<ConfirmedCall> &calls)
{
    const QString connected = Translate(QStringLiteral("Connected"));
    if (calls.empty())
        return {};
    if (calls.size() > 1)
        return {QStringLiteral("%1 (%2)").arg(connected).arg(calls.size()), ConnectedIcon};

    const ConfirmedCall &call = calls.front();
    const int duration = roundedSeconds(call.connectDurationMs);
    StatusText status;
    // On hold, the first time is the hold so far and the second the whole call: connected for 90 s
    // and held at 60 s gives 30 s and 90 s.
    if (call.connectedSeconds != -1) {
        status = {QStringLiteral("%1 %2 / %3")
                      .arg(Translate(QStringLiteral("Hold")),
                           FormatDuration(duration - call.connectedSeconds, true),
                           FormatDuration(duration, true)),
                  OnHoldIcon};
    } else {
        status = {QStringLiteral("%1 %2").arg(connected, FormatDuration(duration, false)), ConnectedIcon};
    }
    // Runs last so that the secure icon replaces the connected or hold icon while the text stays.
    // Several calls have returned earlier and keep the connected icon.
    if (call.mediaSecure)
        status.icon = SecureCallIcon;
    return status;
}

DtmfGroup NextDtmfGroup(const QString &pendingDtmf)
{
    // "12,34,5" sends "12" and leaves "34,5". A leading comma gives an empty group, which sends
    // nothing and simply costs the basic pause of 1000 ms.
    const qsizetype comma = pendingDtmf.indexOf(u',');
    if (comma < 0)
        return {pendingDtmf, {}};
    return {pendingDtmf.left(comma), pendingDtmf.mid(comma + 1)};
}

QString MediaStatusText(MediaStatus media, MediaStatus previous)
{
    switch (media) {
    case MediaStatus::RemoteHold:
        return Translate(QStringLiteral("Call on Remote Hold"));
    case MediaStatus::LocalHold:
        return Translate(QStringLiteral("Call on Local Hold"));
    case MediaStatus::None:
        return Translate(QStringLiteral("Call on Hold"));
    case MediaStatus::Active:
        return previous != MediaStatus::Active ? Translate(QStringLiteral("Call is Active")) : QString();
    default:
        return {};
    }
}
