/*
 * Puts a step's continuation behind its event command, which RunCommand runs with the held event
 * queue and the wait limit. A step tied to a call is checked against the engine again before it
 * goes on.
 */
#include "calls/CallCommandWait.h"

#include "app/Log.h"

CallCommandWait::CallCommandWait(EventQueue *heldEvents, CallLookup lookup, const QObject &context,
                                 std::chrono::milliseconds waitLimit)
    : command_(heldEvents, waitLimit), lookup_(std::move(lookup)), context_(context)
{
}

void CallCommandWait::run(const QString &command, const QString &argument, std::function<void()> then) const
{
    command_.run(command, argument, &context_, std::move(then));
}

void CallCommandWait::runForCall(const CallInfo &call, const QString &command, const QString &argument,
                                 std::function<void()> then) const
{
    // A command of blanks only counts as none, and then() runs before this function returns,
    // without looking the call up.
    if (command.trimmed().isEmpty()) {
        then();
        return;
    }
    // Copies are kept because the caller's CallInfo may be gone when the command ends.
    const int callId = call.id;
    const QString sipCallId = call.callIdHeader;
    command_.run(command, argument, &context_, [this, callId, sipCallId, then = std::move(then)] {
        const std::optional<CallInfo> now = lookup_(callId);
        if (!now || now->callIdHeader != sipCallId || now->state == CallState::Disconnected) {
            Log::write(3, "mainDlg", QStringLiteral("Call %1 ended while its event command ran").arg(callId));
            return;
        }
        then();
    });
}
