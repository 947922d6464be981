#pragma once

#include "calls/RunCommand.h"
#include "engine/CallInfo.h"

#include <functional>
#include <optional>

class EventQueue;
class QObject;

// Runs the event command of one step of a call's handling and lets the step
// go on once the command has ended or its wait ran out. Engine events wait
// meanwhile, so the step goes on before anything later about the call is
// handled; what the user did meanwhile (a closed tab, an answered popup) the
// step must find out again itself.
class CallCommandWait {
public:
    // What the engine now knows of a call; empty when it has none of that id.
    using CallLookup = std::function<std::optional<CallInfo>(int callId)>;

    // `then` never runs once context has gone.
    CallCommandWait(EventQueue *heldEvents, CallLookup lookup, const QObject &context,
                    std::chrono::milliseconds waitLimit = RunCommand::kWaitLimit);

    // Goes on whatever became of the call meanwhile.
    void run(const QString &command, const QString &argument, std::function<void()> then) const;
    // Goes on only while the engine still has the call: the same id with the
    // same SIP Call-ID (ids are reused), not yet disconnected. Without a
    // command it goes on at once.
    void runForCall(const CallInfo &call, const QString &command, const QString &argument,
                    std::function<void()> then) const;

private:
    RunCommand command_;
    CallLookup lookup_;
    const QObject &context_;
};
