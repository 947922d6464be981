/*
 * Passes the contact store's presence requests on to the SIP engine, naming each subscription by
 * the contact's key.
 */
#include "contacts/ContactSubscriptions.h"

#include "calls/CallTarget.h"
#include "calls/ErrorText.h"
#include "contacts/Contact.h"
#include "engine/EngineController.h"
#include "settings/AppSettings.h"

bool ContactSubscriptions::isStackRunning() const
{
    return engine_.engine().isRunning();
}

int ContactSubscriptions::subscribe(const Contact &contact)
{
    // Built anew for each call, so that the address follows the settings and the account active at
    // that moment.
    const CallTargetContext context{settings_.account,          settings_.accountId,
                                    int(engine_.transportKind()), engine_.isStarted(),
                                    engine_.activeAccountId(),  engine_.localAccountId()};
    // The account's domain and transport go with the number.
    const QString uri = BuildSipUri(context, contact.number, false, QString(), false);
    // The engine answers only yes or no; a refusal is reported as InvalidUri, and 0 means success.
    return engine_.engine().subscribePresence(contact.key, uri.toUtf8()) ? 0 : int(StackStatus::InvalidUri);
}

void ContactSubscriptions::unsubscribe(const Contact &contact)
{
    // The key alone is enough, so this also works after the contact's number has changed.
    engine_.engine().unsubscribePresence(contact.key);
}

void ContactSubscriptions::unsubscribeAll()
{
    engine_.engine().unsubscribeAllPresence();
}
