#pragma once

#include "calls/SipAddress.h"
#include "engine/CallData.h"
#include "engine/CallInfo.h"

#include <QString>

class ContactLookup;
struct Account;

// How a party's address becomes its conversation tab: the key tabs are found
// by, the name shown, the caption and the tab icon.
namespace ConversationRules {

// The active account as these rules see it; accountId 0 means none is active.
struct ActiveAccount {
    int accountId = 0;
    QString domain;
};

// Rewrites address.host so that the same party always meets the same tab: an
// incoming call from a bare IPv4 host and any spelling of the account's
// domain (with or without port) both become the account's domain.
void normaliseHost(SipAddress &address, bool incomingCall, const ActiveAccount &account);

// "user@host", or the host alone when there is no user part.
QString tabKey(const SipAddress &address);

// The name of a party not yet named: its contact name, else the display name
// of its address, else the user part on the account's own domain, else the key.
QString partyName(const SipAddress &address, const QString &key, const Account &activeAccount,
                  int accountId, const ContactLookup &contacts);

// The tab's text: the name, or "diverter -> name" for a call that arrived
// diverted (diversion is the call's Diversion header, empty when there is none).
// The tab itself leaves room around it for the icon and the close button.
QString caption(const QString &name, const QString &diversion);

// The tab icon index for a call (0-10), -1 for none. data may be null.
int tabIconIndex(const CallInfo &call, const CallData *data);

// The icon number drawn for a tab icon index.
int tabIconNumber(int index);

// What the call buttons of the conversation window and the dialer show for
// the selected tab's call.
struct CallControls {
    bool transferEnabled = false;   // also the Transfer and Conference buttons
    bool conferenceEnabled = false; // the dialer's CONF toggle
    bool holdEnabled = false;
    bool holdPressed = false;
    bool recordEnabled = false;
    bool recordPressed = false;
    bool operator==(const CallControls &) const = default;
};

// call is null when the tab has no call or its state cannot be read.
CallControls callControls(const CallInfo *call, bool recording);

}  // namespace ConversationRules
