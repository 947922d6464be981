/*
 * Translates a headset's input reports into calls on HeadsetActions, and the phone's state into
 * output reports for the lamps. attach must come first, as it learns from the descriptor which
 * buttons are levels and which report holds each lamp. handleReport then decodes a report and
 * hands the result to the redial, mute and hook handlers, which compare it with the remembered
 * state. In the other direction setState and setMute store what the phone tells them and let
 * updateLeds write the lamps concerned.
 */
#include "devices/TelephonyHeadset.h"

#include "app/Log.h"

#include <algorithm>

namespace {

constexpr int kMaxUsages = 32;

void log(const QString &text)
{
    Log::write(3, "Hid", text);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Page and usages are cut to their low byte in the log, so page 0xFF00 shows as 00.
void logButtonCaps(const char *title, const std::vector<HidButtonCaps> &caps)
{
    log(QString::asprintf("%s %d:", title, int(caps.size())));
    for (const HidButtonCaps &cap : caps) {
        // page, report ID, alias, range, string range, designator range, absolute, first, last, usage
        log(QString::asprintf("%02hhx %d %d %d %d %d %d %02hhx %02hhx %02hhx", uint8_t(cap.usagePage),
                              cap.reportId, 0, cap.isRange, 0, 0, cap.isAbsolute, uint8_t(cap.usageMin),
                              uint8_t(cap.usageMax), uint8_t(cap.usageMin)));
    }
}

}  // namespace

TelephonyHeadset::TelephonyHeadset(HeadsetActions &actions) : actions_(actions) {}

// The result is an index into interfaces. The first Telephony entry is only a fallback that a
// later Handset or Headset replaces: usages 0x01, 0x05, 0x07, all on the Telephony page, give 0,
// then 1, and stay at 1.
int TelephonyHeadset::chooseDevice(const std::vector<std::pair<uint16_t, uint16_t>> &interfaces)
{
    int chosen = -1;
    for (int i = 0; i < int(interfaces.size()); ++i) {
        const auto [page, usage] = interfaces[size_t(i)];
        if (page != kTelephonyPage)
            continue;
        if (chosen < 0 || usage == kHandset || usage == kHeadset)
            chosen = i;
    }
    return chosen;
}

void TelephonyHeadset::attach(const HidReportDescriptor &descriptor, ReportWriter writer)
{
    descriptor_ = descriptor;
    writer_ = std::move(writer);
    outputLength_ = descriptor.reportLength(HidReportKind::Output);
    lastWriteFailed_ = false;

    // Cleared first, because a control or lamp that this descriptor lacks would otherwise keep the
    // value of the device attached before.
    hookAbsolute_ = muteAbsolute_ = false;
    onLineReportId_ = offHookReportId_ = ringReportId_ = muteReportId_ = std::nullopt;
    const std::vector<HidButtonCaps> inputs = descriptor.buttonCaps(HidReportKind::Input);
    logButtonCaps("Input ButtonCaps", inputs);
    for (const HidButtonCaps &cap : inputs) {
        if (cap.usagePage != kTelephonyPage)
            continue;
        if (cap.usageMin == kHookSwitch)
            hookAbsolute_ = cap.isAbsolute;
        else if (cap.usageMin == kPhoneMute)
            muteAbsolute_ = cap.isAbsolute;
    }
    const std::vector<HidButtonCaps> outputs = descriptor.buttonCaps(HidReportKind::Output);
    logButtonCaps("Output ButtonCaps", outputs);
    for (const HidButtonCaps &cap : outputs) {
        if (cap.usagePage != kLedPage)
            continue;
        switch (cap.usageMin) {
        case kLedOnLine: onLineReportId_ = cap.reportId; break;
        case kLedOffHook: offHookReportId_ = cap.reportId; break;
        case kLedRing: ringReportId_ = cap.reportId; break;
        case kLedMute: muteReportId_ = cap.reportId; break;
        default: break;
        }
    }
    // A device attached during a call counts as already off the hook. Otherwise its first report
    // with the hook level set would look like the handset being lifted.
    previousHook_ = offHook_;
    rejectArmed_ = false;
    updateLeds(0);
}

void TelephonyHeadset::detach(bool resetLamps)
{
    // The lamps must be written before the lines below drop the descriptor and the writer, since
    // updateLeds needs both.
    if (resetLamps) {
        offHook_ = false;
        ring_ = false;
        updateLeds(0);
    }
    descriptor_.reset();
    writer_ = nullptr;
    outputLength_ = 0;
}

void TelephonyHeadset::handleReport(const QByteArray &report)
{
    if (!descriptor_ || report.isEmpty())
        return;
    log(QString::asprintf("IN --- Received report %d, length %d bytes ---", uint8_t(report[0]), int(report.size())));
    const HidUsages result = descriptor_->usagesOn(HidReportKind::Input, kTelephonyPage, report, kMaxUsages);
    // A report that can't be decoded must not reach the handlers: an empty usage list would read
    // as hook released and, on a headset with a hook level, end the active calls.
    if (result.error) {
        log(QString::asprintf("HidP_GetUsages failed with code 0x%04hx", result.error));
        return;
    }
    log(QString::asprintf("IN get %d Usage(s):", int(result.usages.size())));
    bool hookSeen = false;
    bool redialSeen = false;
    bool muteSeen = false;
    for (uint16_t usage : result.usages) {
        log(QString::asprintf("IN %02hhx", uint8_t(usage)));
        switch (usage) {
        case kHookSwitch: hookSeen = true; break;
        case kRedial: redialSeen = true; break;
        case kPhoneMute: muteSeen = true; break;
        case kFlash: log(QStringLiteral("IN Event: Flash (not implemented)")); break;
        default: break;
        }
    }
    // The handlers run even when their usage is absent, because for a level control absence is
    // itself the news: released, or unmuted.
    handleRedial(redialSeen);
    handleMute(muteSeen);
    handleHook(hookSeen);
}

// Level or press, a report that holds Redial redials.
void TelephonyHeadset::handleRedial(bool redialSeen)
{
    if (!redialSeen)
        return;
    log(QStringLiteral("IN Event: Redial"));
    actions_.redial();
}

void TelephonyHeadset::handleMute(bool muteSeen)
{
    // A level gives the state directly; a press toggles it. With presses, mute_ false and a report
    // holding the usage give true, and the release report that follows leaves it true.
    const bool newMute = muteAbsolute_ ? muteSeen : (muteSeen ? !mute_ : mute_);
    if (newMute == mute_)
        return;
    // The dialer's command tells the new state back through setMute.
    actions_.setMicrophoneMute(newMute);
    // Set after the action, not before: setMute returns early when the state is unchanged, so an
    // earlier assignment would keep the mute lamp from being written when the new state is told
    // back.
    mute_ = newMute;
}

void TelephonyHeadset::handleHook(bool hookSeen)
{
    // A press flips the remembered hook, a level replaces it. With presses, an incoming call and
    // the hook on: the first press gives true and answers; once setState has reported the call
    // active, the next gives false and hangs up.
    const bool newHook = hookAbsolute_ ? hookSeen : (hookSeen ? !previousHook_ : previousHook_);
    const char *reject = nullptr;
    if (newHook && !previousHook_) {
        if (!offHook_ && !ring_) {
            log(QStringLiteral("IN Event: Outgoing call"));
            actions_.pressCall();
        } else if (!offHook_) {
            log(QStringLiteral("IN Event: Answer incoming call"));
            actions_.answerFirstPopup();
        }
    } else if (newHook && ring_) {
        // Here, as in the other reject case, the hook hasn't moved: it stays off while a further
        // call rings.
        reject = "IN Event: Reject call during an active call";
    } else if (!newHook && previousHook_) {
        if (offHook_) {
            log(QStringLiteral("IN Event: End call"));
            actions_.hangUpAll();
        }
    } else if (!newHook && ring_) {
        reject = "IN Event: Reject incoming call";
    }
    // A reject needs two reports in a row: one stray report only arms it.
    if (reject) {
        // Returning early loses nothing, since newHook equals previousHook_ in both reject cases.
        // The second such report declines and disarms, so declining another call takes two more. A
        // report that fits neither reject case also disarms.
        if (!rejectArmed_) {
            rejectArmed_ = true;
            return;
        }
        log(QString::fromLatin1(reject));
        actions_.declineNewestPopup();
    }
    previousHook_ = newHook;
    rejectArmed_ = false;
}

void TelephonyHeadset::setState(bool offHook, bool ring)
{
    const bool offHookChanged = offHook != offHook_;
    const bool ringChanged = ring != ring_;
    if (offHookChanged)
        log(QStringLiteral("Set off-hook: %1").arg(yesNo(offHook)));
    if (ringChanged)
        log(QStringLiteral("Set ring: %1").arg(yesNo(ring)));
    // Stored before the lamps are written, because updateLeds builds its reports from these
    // members.
    offHook_ = offHook;
    ring_ = ring;
    // One call for both changes, so that lamps sharing a report go out together in a single write.
    if (offHookChanged && ringChanged)
        updateLeds(kLedOffHook, kLedRing);
    else if (offHookChanged)
        updateLeds(kLedOffHook);
    else if (ringChanged)
        updateLeds(kLedRing);
}

void TelephonyHeadset::setMute(bool mute)
{
    if (mute == mute_)
        return;
    log(QStringLiteral("Set mute: %1").arg(yesNo(mute)));
    mute_ = mute;
    updateLeds(kLedMute);
}

void TelephonyHeadset::updateLeds(uint16_t which, uint16_t also)
{
    log(QString::asprintf("OUT --- Update LEDs state, Usages: 0x%02hx 0x%02hx ---", which, also));
    log(QString::asprintf("OUT Report length %d", outputLength_));
    if (outputLength_ == 0 || !descriptor_)
        return;
    // Report IDs without duplicates: lamps that share a report cause one write, not one each.
    std::vector<uint8_t> ids;
    const auto collect = [&ids](std::optional<uint8_t> id) {
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end())
            ids.push_back(*id);
    };
    if (which == 0 || which == kLedOffHook) {
        collect(onLineReportId_);
        collect(offHookReportId_);
    }
    if (which == 0 || which == kLedRing || also == kLedRing)
        collect(ringReportId_);
    if (which == 0 || which == kLedMute)
        collect(muteReportId_);

    // Each report is built from the full state, not just the lamp that changed, because its zero
    // bits switch lamps off. If Off-Hook and Mute share report 2, muting during a call must send
    // both usages, or the off-hook lamp would go dark.
    for (uint8_t id : ids) {
        // hidraw sends what it is given: each report goes out at its own length.
        QByteArray report(descriptor_->reportLength(HidReportKind::Output, id), '\0');
        report[0] = char(id);
        std::vector<uint16_t> usages;
        // A lamp the device lacks has an empty ID, which equals no number, so its usage is never
        // set.
        if (onLineReportId_ == id && offHook_)
            usages.push_back(kLedOnLine);
        if (offHookReportId_ == id && offHook_)
            usages.push_back(kLedOffHook);
        if (ringReportId_ == id && ring_)
            usages.push_back(kLedRing);
        if (muteReportId_ == id && mute_)
            usages.push_back(kLedMute);
        descriptor_->setUsages(HidReportKind::Output, kLedPage, usages, report);
        log(QStringLiteral("Report:"));
        for (char byte : report)
            log(QString::asprintf("0x%02hx", uint16_t(uint8_t(byte))));
        log(QString::asprintf("OUT set %d Usage(s), report id %d", int(usages.size()), id));
        // A refused write doesn't stop the remaining reports. The flag stays set through later
        // successes until the next attach.
        if (writer_ && !writer_(report))
            lastWriteFailed_ = true;
    }
}
