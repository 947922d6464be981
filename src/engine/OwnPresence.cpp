/*
 * Decides which presence to publish from idle time and do-not-disturb, and keeps the current state
 * between calls. Timer ticks go through idleTick(), which calls set() only when the user goes away
 * or returns; set() alone changes the state.
 */
#include "engine/OwnPresence.h"

namespace {

PublishedPresence presence(PresenceState state)
{
    switch (state) {
    case PresenceState::Away:
        return {state, QStringLiteral("Away"), PresenceActivity::Away};
    case PresenceState::Busy:
        return {state, QStringLiteral("Busy"), PresenceActivity::Busy};
    case PresenceState::Online:
        break;
    }
    return {PresenceState::Online, QStringLiteral("Idle"), PresenceActivity::Unknown};
}

}  // namespace

bool OwnPresence::busyApplies(const AppSettings &settings)
{
    return settings.DND && settings.denyIncoming == QLatin1String("button");
}

std::optional<PublishedPresence> OwnPresence::set(bool back, bool busyApplies, bool stackRunning)
{
    if (!stackRunning)
        return std::nullopt;
    PresenceState next = PresenceState::Online;
    if (state_ == PresenceState::Busy) {
        // Leaving Busy always leads to Online, even when back is false.
        if (busyApplies)
            return std::nullopt;
    } else if (busyApplies) {
        next = PresenceState::Busy;
    } else if (!back) {
        next = PresenceState::Away;
    }
    // Published even when the state stays, so a newly added account gets it.
    state_ = next;
    return presence(next);
}

std::optional<PublishedPresence> OwnPresence::idleTick(qint64 lastInputTime, bool busyApplies,
                                                       bool stackRunning)
{
    if (!stackRunning || state_ == PresenceState::Busy)
        return std::nullopt;
    if (lastInputTime == lastInputTime_) {
        // Equality, not "at least", makes this fire once: the 120th tick without input publishes
        // Away, the 121st nothing.
        if (++idleTicks_ == kAwayAfterTicks)
            return set(false, busyApplies, stackRunning);
        return std::nullopt;
    }
    // New input restarts the count, but publishes something only if the user was away.
    lastInputTime_ = lastInputTime;
    idleTicks_ = 0;
    if (state_ == PresenceState::Away)
        return set(true, busyApplies, stackRunning);
    return std::nullopt;
}
