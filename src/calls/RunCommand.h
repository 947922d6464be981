#pragma once

#include <QString>

#include <chrono>
#include <functional>

class EventQueue;
class QObject;

// Starts the program configured for a call event, with the remote party's
// user part as its last argument, and goes on when it has ended.
//
// The command is split once with shell-like quoting and the program started
// directly, never through a shell; the user part comes from the peer, so it
// is always exactly one argument, never split or interpreted.
class RunCommand
{
public:
    static constexpr std::chrono::milliseconds kWaitLimit{10000};

    // heldEvents: engine events wait while the program runs, until `then`
    // has run (none in tests that do not care).
    explicit RunCommand(EventQueue *heldEvents = nullptr, std::chrono::milliseconds waitLimit = kWaitLimit);

    // Starts the program and returns at once; `then` runs when the program
    // has ended, could not start, or the wait limit passed (a program still
    // running is then left to run). Without a command `then` runs before
    // run() returns. When `context` goes first, `then` never runs. Failures
    // are logged, never shown.
    void run(const QString &command, const QString &userPart, const QObject *context,
             std::function<void()> then) const;

private:
    EventQueue *heldEvents_;
    std::chrono::milliseconds waitLimit_;
};
