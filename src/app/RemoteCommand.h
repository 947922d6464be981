#pragma once

#include <QString>

// What an argument handed to the running program asks for: a "rivo:"
// command, a slash command, or a call. The argument is what StartArgument
// leaves pending at start, or the text a second instance relays.
struct RemoteCommand {
    enum class Action {
        None,
        Minimize,
        Answer,    // the ringing call, only while the engine runs
        HangUpAll, // keep-held off
        Hold,      // the conversation window's current call
        Transfer,  // blind transfer of the current call to `text`
        MicMute,
        SpeakerMute,
        MicUp,
        MicDown,
        SpeakerUp,
        SpeakerDown,
        Dtmf, // `text`: digits typed on the dialer's keypad
        Call, // `text`: the address with a sip:, tel: or callto: scheme removed
    };

    Action action = Action::None;
    QString text;

    static RemoteCommand parse(const QString &argument);

    // The number a call request places: the address up to its first blank.
    // Empty when nothing is to be placed, which is also the case for a number
    // followed by more text (a name, for example).
    static QString numberToPlace(const QString &address);
};
