#pragma once

#include "devices/TelephonyHeadset.h"

struct AppSettings;
class CallOperations;
class Dialer;
class RinginPopups;

// What the headset's buttons do in this phone: the dialer's Call and mute
// commands, the incoming-call popups, redialling the last number.
class HeadsetCommands : public HeadsetActions {
public:
    HeadsetCommands(AppSettings &settings, CallOperations &calls, Dialer &dialer, RinginPopups &popups);

    void redial() override;
    void pressCall() override;
    void answerFirstPopup() override;
    void declineNewestPopup() override;
    void hangUpAll() override;
    void setMicrophoneMute(bool muted) override;

private:
    AppSettings &settings_;
    CallOperations &calls_;
    Dialer &dialer_;
    RinginPopups &popups_;
};
