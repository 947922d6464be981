/*
 * Maps a buddy's status, activity and note to an image and a text; the activity counts only while
 * the buddy is online.
 */
#include "engine/BuddyPresence.h"

#include "contacts/Contact.h"

BuddyState buddyState(BuddyStatus status, BuddyActivity activity, const QString &note)
{
    BuddyState state;
    switch (status) {
    case BuddyStatus::Unknown:
        state.image = ImageUnknown;
        state.text = QStringLiteral("?");
        break;
    case BuddyStatus::Offline:
        state.image = ImageOffline;
        state.text = QStringLiteral("Offline");
        break;
    case BuddyStatus::Online:
        state.text = QStringLiteral("Online");
        state.image = activity == BuddyActivity::Away         ? ImageAway
                      : activity == BuddyActivity::Busy       ? ImageBusy
                      : activity == BuddyActivity::OnThePhone ? ImageOnThePhone
                                                              : ImageOnline;
        break;
    }
    if (!note.isEmpty())
        state.text = note;
    // Tested after the note has replaced the text: the note "Ringing" counts with OnThePhone but
    // not with Busy, and "ringing" in lower case doesn't count.
    state.ringing = state.image == ImageOnThePhone && state.text.startsWith(QStringLiteral("Ring"));
    return state;
}
