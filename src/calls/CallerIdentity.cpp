/*
 * Names a caller by trying the contact list first, then the display name sent with the address,
 * then the number itself.
 */
#include "calls/CallerIdentity.h"

#include "calls/CallTarget.h"
#include "calls/SipAddress.h"
#include "contacts/ContactLookup.h"
#include "settings/AppSettings.h"

CallerIdentity IdentifyCaller(const QString &identity, const QString &remoteInfo, const AppSettings &settings,
                              const ContactLookup &contacts)
{
    const SipAddress address = ParseSipAddress(identity.isEmpty() ? remoteInfo : identity);
    CallerIdentity caller;
    caller.number = address.user.isEmpty() ? address.host : address.user;
    // Contacts are kept by user part and domain; a bare host names no contact.
    if (!address.user.isEmpty()) {
        // The fields left at their defaults do not matter: without a transport parameter, the URI
        // builder reads only the account and its id.
        const CallTargetContext context{settings.account, settings.accountId};
        caller.name = contacts.contactName(BuildSipUri(context, address.user, false, QString(), true));
    }
    if (caller.name.isEmpty())
        caller.name = address.name.isEmpty() ? caller.number : address.name;
    return caller;
}
