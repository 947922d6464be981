// Watching the presence of contacts: one friend of the library's default
// list per subscription, named by the contact's key in its user data.
#include "engine/BuddyPresence.h"
#include "engine/LinphoneStack.h"
#include "engine/WindowMessage.h"

#include <QThread>

#include <cstdint>

#include <linphone/friend.h>
#include <linphone/friendlist.h>
#include <linphone/presence.h>

namespace {

// A friend without user data reads as key 0, so 0 stands for "not one of the program's
// subscriptions"; subscribePresence lets no subscription have it.
int keyOf(const LinphoneFriend *buddy)
{
    return int(reinterpret_cast<intptr_t>(linphone_friend_get_user_data(buddy)));
}

// Searches the whole list, since the key is kept only in each friend's user data. The first match
// wins, so a key must be unique among the subscriptions. Null when there is no list or no match.
LinphoneFriend *findBuddy(LinphoneCore *core, int key)
{
    LinphoneFriendList *list = linphone_core_get_default_friend_list(core);
    for (const bctbx_list_t *item = list ? linphone_friend_list_get_friends(list) : nullptr; item;
         item = bctbx_list_next(item)) {
        auto *buddy = static_cast<LinphoneFriend *>(bctbx_list_get_data(item));
        if (keyOf(buddy) == key)
            return buddy;
    }
    return nullptr;
}

// A model without an activity and one with an activity not named below both give None.
BuddyActivity activityOf(const LinphonePresenceModel *model)
{
    const LinphonePresenceActivity *activity = linphone_presence_model_get_activity(model);
    if (!activity)
        return BuddyActivity::None;
    switch (linphone_presence_activity_get_type(activity)) {
    case LinphonePresenceActivityAway: return BuddyActivity::Away;
    case LinphonePresenceActivityBusy: return BuddyActivity::Busy;
    case LinphonePresenceActivityOnThePhone: return BuddyActivity::OnThePhone;
    default: return BuddyActivity::None;
    }
}

// Stops the friend's subscription, then takes it out of the list.
void dropBuddy(LinphoneFriendList *list, LinphoneFriend *buddy)
{
    // Edits take effect at linphone_friend_done(), so the subscription ends while the friend is
    // still in the list. Removal gives up the list's reference: buddy must not be used afterwards.
    linphone_friend_edit(buddy);
    linphone_friend_enable_subscribes(buddy, FALSE);
    linphone_friend_done(buddy);
    linphone_friend_list_remove_friend(list, buddy);
}

}  // namespace

// False means nothing is watched: no stack, key 0, no default list, an address that yields no
// friend, or a list that refuses it.
bool LinphoneEngine::subscribePresence(int key, const QByteArray &uri)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!stack_ || key == 0)
        return false;
    LinphoneCore *core = stack_->core;
    // The program subscribes once the account is registered and drops the
    // subscriptions itself; the library must not hold them back further.
    linphone_config_set_int(linphone_core_get_config(core), "sip", "subscribe_presence_only_when_registered", 0);
    LinphoneFriendList *list = linphone_core_get_default_friend_list(core);
    LinphoneFriend *buddy = list ? linphone_core_create_friend_with_address(core, uri.constData()) : nullptr;
    if (!buddy)
        return false;
    // Set before the friend joins the list, so that onPresenceReceived finds a key on its first
    // report instead of ignoring it.
    linphone_friend_set_user_data(buddy, reinterpret_cast<void *>(intptr_t(key)));
    // This concerns the opposite direction: the contact's own requests to watch this side are
    // denied.
    linphone_friend_set_inc_subscribe_policy(buddy, LinphoneSPDeny);
    linphone_friend_enable_subscribes(buddy, TRUE);
    const bool added = linphone_friend_list_add_friend(list, buddy) == LinphoneFriendListOK;
    // The list keeps its own reference after a successful add; after a failed one this lets the
    // friend go.
    linphone_friend_unref(buddy);
    keepBusy();
    return added;
}

void LinphoneEngine::unsubscribePresence(int key)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!stack_)
        return;
    if (LinphoneFriend *buddy = findBuddy(stack_->core, key))
        dropBuddy(linphone_core_get_default_friend_list(stack_->core), buddy);
}

void LinphoneEngine::unsubscribeAllPresence()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!stack_)
        return;
    LinphoneFriendList *list = linphone_core_get_default_friend_list(stack_->core);
    if (!list)
        return;
    // Removing changes the list: walk a copy.
    bctbx_list_t *buddies = bctbx_list_copy(linphone_friend_list_get_friends(list));
    // The copy has its own nodes but shares the friends, so each is still reached after the ones
    // before it have left the real list.
    for (bctbx_list_t *item = buddies; item; item = bctbx_list_next(item))
        dropBuddy(list, static_cast<LinphoneFriend *>(bctbx_list_get_data(item)));
    bctbx_list_free(buddies);
}

void LinphoneEngine::Stack::onPresenceReceived(LinphoneCore *core, LinphoneFriend *buddy)
{
    Stack *stack = of(core);
    const int key = keyOf(buddy);
    if (!stack || key == 0)
        return;
    const LinphonePresenceModel *model = linphone_friend_get_presence_model(buddy);
    BuddyStatus status = BuddyStatus::Unknown;
    QString note;
    BuddyActivity activity = BuddyActivity::None;
    if (model) {
        // Anything but "open" counts as offline; Unknown remains only for a friend that has no
        // presence model.
        status = linphone_presence_model_get_basic_status(model) == LinphonePresenceBasicStatusOpen
                     ? BuddyStatus::Online
                     : BuddyStatus::Offline;
        activity = activityOf(model);
        if (const LinphonePresenceNote *text = linphone_presence_model_get_note(model, nullptr))
            note = fromLibrary(linphone_presence_note_get_content(text));
    }
    const BuddyState state = buddyState(status, activity, note);
    EngineEvent event;
    event.message = UM_ON_BUDDY_STATE;
    event.wParam = key;
    // The image number and the ringing flag share lParam, so image values must stay clear of the
    // kBuddyRinging bit.
    event.lParam = state.image | (state.ringing ? kBuddyRinging : 0);
    event.text = state.text;
    stack->post(std::move(event));
}
