#pragma once

#include "settings/AppSettings.h"

#include <QString>

#include <optional>

enum class PresenceState { Online = 1, Away = 2, Busy = 3 };

// The activity of the published rich presence.
enum class PresenceActivity { Unknown, Away, Busy };

// What to publish on every account of the stack.
struct PublishedPresence {
    PresenceState state = PresenceState::Online;
    QString note;  // "Idle", "Away" or "Busy"
    PresenceActivity activity = PresenceActivity::Unknown;
    bool operator==(const PublishedPresence &) const = default;
};

// The user's own presence: online, away after idle time, busy while
// do-not-disturb refuses calls. Lives as long as the program, across engine
// restarts.
class OwnPresence
{
public:
    // Idle-timer ticks without input before going away: 10 minutes.
    static constexpr int kAwayAfterTicks = 120;

    // Busy applies when `DND` is on and `denyIncoming` is "button".
    static bool busyApplies(const AppSettings &settings);

    PresenceState state() const { return state_; }

    // back: coming back (Idle) rather than going away. Gives what to publish,
    // or nothing when the stack is down or busy still applies.
    std::optional<PublishedPresence> set(bool back, bool busyApplies, bool stackRunning);

    // One tick of the 5-second idle timer, with the desktop's last-input time.
    std::optional<PublishedPresence> idleTick(qint64 lastInputTime, bool busyApplies, bool stackRunning);

private:
    PresenceState state_ = PresenceState::Online;
    int idleTicks_ = 0;
    qint64 lastInputTime_ = 0;
};
