#pragma once

#include "contacts/PresenceSubscriptions.h"

struct AppSettings;
class EngineController;

// The contacts' presence subscriptions in the SIP engine, addressed through
// the active account.
class ContactSubscriptions : public PresenceSubscriptions {
public:
    ContactSubscriptions(const AppSettings &settings, EngineController &engine) : settings_(settings), engine_(engine) {}

    bool isStackRunning() const override;
    int subscribe(const Contact &contact) override;
    void unsubscribe(const Contact &contact) override;
    void unsubscribeAll() override;

private:
    const AppSettings &settings_;
    EngineController &engine_;
};
