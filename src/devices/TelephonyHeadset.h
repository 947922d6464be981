#pragma once

#include "devices/HidReportDescriptor.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What the headset's buttons ask of the phone.
class HeadsetActions {
public:
    virtual ~HeadsetActions() = default;
    // Call the last number again (nothing when there is none).
    virtual void redial() = 0;
    // The dialer's Call button.
    virtual void pressCall() = 0;
    // Answer the call of the oldest incoming-call popup.
    virtual void answerFirstPopup() = 0;
    // Decline the call of the newest incoming-call popup.
    virtual void declineNewestPopup() = 0;
    // End every call but those held here.
    virtual void hangUpAll() = 0;
    // Switch the dialer's microphone mute to this state.
    virtual void setMicrophoneMute(bool muted) = 0;
};

// The rules of a USB telephony headset, without the device itself: which of
// its buttons are levels and which are presses, what a report of pressed
// buttons means for the calls (hook switch, mute, redial, rejecting a ringing
// call), and the lamp reports that show the phone's state.
//
// The lamp state (off-hook, ring, mute) is the phone's and outlives a device;
// a device attached later is brought up to date at once.
class TelephonyHeadset {
public:
    // Usages of the Telephony page (0x0B) and of the LED page (0x08).
    static constexpr uint16_t kTelephonyPage = 0x0B;
    static constexpr uint16_t kLedPage = 0x08;
    static constexpr uint16_t kHandset = 0x04;
    static constexpr uint16_t kHeadset = 0x05;
    static constexpr uint16_t kHookSwitch = 0x20;
    static constexpr uint16_t kFlash = 0x21;
    static constexpr uint16_t kRedial = 0x24;
    static constexpr uint16_t kPhoneMute = 0x2F;
    static constexpr uint16_t kLedOnLine = 0x2A;
    static constexpr uint16_t kLedOffHook = 0x17;
    static constexpr uint16_t kLedRing = 0x18;
    static constexpr uint16_t kLedMute = 0x09;

    // Writes one whole output report; false when the device refused it.
    using ReportWriter = std::function<bool(const QByteArray &report)>;

    explicit TelephonyHeadset(HeadsetActions &actions);

    // Of the HID interfaces found (usage page, usage), the one to use: the
    // last Handset or Headset, else the first Telephony interface; -1 when none.
    static int chooseDevice(const std::vector<std::pair<uint16_t, uint16_t>> &interfaces);

    // A device was opened: learn its controls and lamps from its descriptor
    // and send it every lamp.
    void attach(const HidReportDescriptor &descriptor, ReportWriter writer);
    // The device goes; with resetLamps its lamps are switched off first.
    void detach(bool resetLamps);
    bool attached() const { return descriptor_.has_value(); }

    // An input report, its report ID byte first.
    void handleReport(const QByteArray &report);

    // The phone's state: at least one active call, at least one call ringing.
    void setState(bool offHook, bool ring);
    void setMute(bool mute);

    // Sends lamp reports: which 0 all lamps, Off-Hook both line lamps, Ring,
    // Mute; also Ring adds the ring lamp.
    void updateLeds(uint16_t which, uint16_t also = 0);

    bool offHook() const { return offHook_; }
    bool ring() const { return ring_; }
    bool mute() const { return mute_; }
    bool lastWriteFailed() const { return lastWriteFailed_; }

private:
    void handleRedial(bool redialSeen);
    void handleMute(bool muteSeen);
    void handleHook(bool hookSeen);

    HeadsetActions &actions_;
    std::optional<HidReportDescriptor> descriptor_;
    ReportWriter writer_;
    int outputLength_ = 0;

    bool hookAbsolute_ = false;
    bool muteAbsolute_ = false;
    // The output report of each lamp; a device that numbers no reports uses 0.
    std::optional<uint8_t> onLineReportId_;
    std::optional<uint8_t> offHookReportId_;
    std::optional<uint8_t> ringReportId_;
    std::optional<uint8_t> muteReportId_;

    bool offHook_ = false;
    bool ring_ = false;
    bool mute_ = false;
    bool previousHook_ = false;
    bool rejectArmed_ = false;
    bool lastWriteFailed_ = false;
};
