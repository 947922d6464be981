#pragma once

#include <QString>

#include <chrono>

class EventQueue;

// Starts the program configured for a call event, with the remote party's
// user part as its last argument, and waits for it to end.
//
// The command is split once with shell-like quoting and the program started
// directly, never through a shell; the user part comes from the peer, so it
// is always exactly one argument, never split or interpreted.
class RunCommand
{
public:
    static constexpr std::chrono::milliseconds kWaitLimit{10000};

    // heldEvents: engine events posted while the program runs wait until it
    // has ended (none in tests that do not care).
    explicit RunCommand(EventQueue *heldEvents = nullptr, std::chrono::milliseconds waitLimit = kWaitLimit);

    // Returns when the program has ended, could not start, or the wait limit
    // passed; a program still running then is left to run. The window keeps
    // working meanwhile. Failures are logged, never shown.
    void run(const QString &command, const QString &userPart) const;

private:
    EventQueue *heldEvents_;
    std::chrono::milliseconds waitLimit_;
};
