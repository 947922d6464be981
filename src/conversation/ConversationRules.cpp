/*
 * Works out from addresses and call states what a tab and the call buttons show, without touching
 * a widget. normaliseHost has to run before tabKey and partyName, because both use the host
 * exactly as it is spelt. tabIconIndex chooses an icon by the call's state and tabIconNumber turns
 * that choice into the icon's number.
 */
#include "conversation/ConversationRules.h"

#include "calls/CallTarget.h"
#include "contacts/ContactLookup.h"
#include "settings/Account.h"

#include <array>

namespace ConversationRules {

void normaliseHost(SipAddress &address, bool incomingCall, const ActiveAccount &account)
{
    if (account.accountId == 0)
        return;
    // Calls from the local network arrive from the PBX's IP address; the
    // party is the same one the account reaches through its domain.
    if (incomingCall && IsIPv4Address(HostWithoutPort(address.host)))
        address.host = account.domain;
    // With the domain "pbx:5070", the host "pbx" becomes "pbx:5070", so both spellings lead to one
    // key.
    if (HostWithoutPort(address.host) == HostWithoutPort(account.domain))
        address.host = account.domain;
}

QString tabKey(const SipAddress &address)
{
    return address.user.isEmpty() ? address.host : address.user + QLatin1Char('@') + address.host;
}

QString partyName(const SipAddress &address, const QString &key, const Account &activeAccount,
                  int accountId, const ContactLookup &contacts)
{
    const CallTargetContext context{activeAccount, accountId};
    const QString contact = contacts.contactName(BuildSipUri(context, key, false, {}, true));
    if (!contact.isEmpty())
        return contact;
    if (!address.name.isEmpty())
        return address.name;
    // The comparison is literal and counts on normaliseHost having put in the domain's own
    // spelling.
    if (!address.user.isEmpty() && address.host == activeAccount.domain)
        return address.user;
    return key;
}

QString caption(const QString &name, const QString &diversion)
{
    if (diversion.isEmpty())
        return name;
    const SipAddress diverter = ParseSipAddress(diversion);
    const QString party = !diverter.name.isEmpty() ? diverter.name
                          : !diverter.user.isEmpty() ? diverter.user
                                                     : diverter.host;
    // Both values go in with one arg call, so a "%2" inside the diverter's name is not taken for a
    // placeholder.
    return QStringLiteral("%1 -> %2").arg(party, name);
}

int tabIconIndex(const CallInfo &call, const CallData *data)
{
    const bool incoming = call.role == CallRole::Callee;
    switch (call.state) {
    case CallState::Null:
    case CallState::Disconnected:
        // An incoming call that ended without ever connecting keeps an icon of its own; any other
        // ended call has none.
        return incoming && call.connectDurationMs == 0 ? 2 : -1;
    case CallState::Calling:
    case CallState::Incoming:
    case CallState::Early:
    case CallState::Connecting:
        return incoming ? 1 : 0;
    case CallState::Confirmed:
        break;
    }
    if (!data)
        return call.mediaStatus == MediaStatus::RemoteHold ? 9 : 3;
    bool member = false;
    bool secure = false;
    {
        // The flags are copied so that the lock is released before the icon is chosen.
        std::lock_guard guard(data->lock);
        member = data->inConference;
        secure = data->mediaSecure;
    }
    switch (call.mediaStatus) {
    case MediaStatus::LocalHold:
    case MediaStatus::None:
        return 8;
    case MediaStatus::RemoteHold:
        // On remote hold the conference icon wins and security is not shown; an active, secure
        // conference member gets 6.
        return member ? 10 : 9;
    default:
        return member ? (secure ? 6 : 5) : (secure ? 4 : 3);
    }
}

int tabIconNumber(int index)
{
    static constexpr std::array<int, 11> numbers{157, 155, 156, 150, 185, 187, 186, 190, 191, 192, 193};
    return index >= 0 && index < int(numbers.size()) ? numbers[size_t(index)] : -1;
}

CallControls callControls(const CallInfo *call, bool recording)
{
    CallControls controls;
    if (!call)
        return controls;
    // Calling and Incoming are left out: transfer, conference and recording open from Early on,
    // while hold waits for Confirmed.
    const bool live = call->state == CallState::Early || call->state == CallState::Connecting
                      || call->state == CallState::Confirmed;
    controls.transferEnabled = live;
    controls.conferenceEnabled = live;
    controls.recordEnabled = live;
    controls.recordPressed = recording;
    if (call->state == CallState::Confirmed) {
        controls.holdEnabled = true;
        controls.holdPressed = call->mediaStatus == MediaStatus::LocalHold
                               || call->mediaStatus == MediaStatus::None;
    }
    return controls;
}

}  // namespace ConversationRules
