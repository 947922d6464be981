#pragma once

// Which of the dialer's call buttons show. In single call mode the Call
// button gives way to Hold, End Call and Transfer while calls are active; in
// multi-call mode the conversation window holds those controls.
struct CallButtons {
    bool callVisible = true;
    bool callEnabled = false;
    bool callControlsVisible = false;  // Hold, End Call and Transfer
    bool backspaceVisible = false;     // in place of Redial
    bool sendVisible = false;

    // The buttons after a change of the number box or of the calls.
    // focusEndCall tells that End Call just appeared and takes the focus.
    struct Update;
    Update next(bool singleMode, int activeCalls, bool boxHasText) const;

    bool operator==(const CallButtons &) const = default;
};

struct CallButtons::Update {
    CallButtons buttons;
    bool focusEndCall = false;
};
