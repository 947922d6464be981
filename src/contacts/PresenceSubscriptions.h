#pragma once

struct Contact;

// The stack's presence subscriptions, as the contact store sees them; the
// contact's key names its subscription.
class PresenceSubscriptions {
public:
    virtual ~PresenceSubscriptions() = default;
    virtual bool isStackRunning() const = 0;
    // Subscribes a contact whose presence flag is set: 0, or the status of
    // the stack's refusal (StackStatus).
    virtual int subscribe(const Contact &contact) = 0;
    virtual void unsubscribe(const Contact &contact) = 0;
    virtual void unsubscribeAll() = 0;
};
