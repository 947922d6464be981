/*
 * Copies the present button state, adjusts the copy for the calls and the number box, and returns
 * it, leaving the original unchanged.
 */
#include "ui/CallButtons.h"

CallButtons::Update CallButtons::next(bool singleMode, int activeCalls, bool boxHasText) const
{
    Update update{*this};
    CallButtons &buttons = update.buttons;
    if (singleMode) {
        // Acting only on the change sets focusEndCall once: a second call finds the controls
        // already showing and does not move the focus.
        if (activeCalls > 0 && !callControlsVisible) {
            buttons.callVisible = false;
            buttons.callControlsVisible = true;
            update.focusEndCall = true;
        } else if (activeCalls == 0 && callControlsVisible) {
            buttons.callVisible = true;
            buttons.callControlsVisible = false;
        }
    } else {
        buttons.callVisible = true;
        buttons.callControlsVisible = false;
    }
    buttons.callEnabled = boxHasText || (singleMode && activeCalls > 0);
    buttons.backspaceVisible = buttons.callEnabled;
    if (!boxHasText)
        buttons.sendVisible = false;
    return update;
}
