/*
 * Forwards headset commands to the dialer, the popups and the call operations; it holds references
 * only, so those objects and the settings must outlive it.
 */
#include "ui/HeadsetCommands.h"

#include "calls/CallOperations.h"
#include "settings/AppSettings.h"
#include "ui/Dialer.h"
#include "ui/RinginDlg.h"
#include "ui/RinginPopups.h"

HeadsetCommands::HeadsetCommands(AppSettings &settings, CallOperations &calls, Dialer &dialer, RinginPopups &popups)
    : settings_(settings), calls_(calls), dialer_(dialer), popups_(popups)
{
}

void HeadsetCommands::redial()
{
    if (!settings_.lastCallNumber.isEmpty())
        calls_.makeCall(settings_.lastCallNumber, settings_.lastCallHasVideo);
}

void HeadsetCommands::pressCall()
{
    dialer_.call();
}

void HeadsetCommands::answerFirstPopup()
{
    // A popup whose call id is -1 is passed over, and no later popup is tried.
    if (const RinginDlg *popup = popups_.first(); popup && popup->callId() != -1)
        calls_.postAnswerCall(popup->callId(), 0);
}

void HeadsetCommands::declineNewestPopup()
{
    if (RinginDlg *popup = popups_.newest())
        popup->decline();
}

void HeadsetCommands::hangUpAll()
{
    calls_.hangUpAllCalls(true);
}

void HeadsetCommands::setMicrophoneMute(bool muted)
{
    // The dialer is driven by a toggle, so a repeated "mute" would unmute without this comparison.
    if (dialer_.isMicrophoneMuted() != muted)
        dialer_.toggleMicrophoneMute();
}
