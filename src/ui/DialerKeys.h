#pragma once

#include <QString>

#include <Qt>
#include <optional>

// The dialer's keypad captions and what a key pressed on the dialer page does.
namespace DialerKeys {

// The letters of a digit key ("ABC" for "2"); empty for "1", "0", "*", "#"
// and for captions that are no telephone key.
QString letters(const QString &caption);
// Telephone keys are drawn in the text colour, the others ("+", "R", "C",
// "<") in grey.
bool isTelephoneKey(const QString &caption);

struct Action {
    enum Kind {
        TypeWithDtmf,   // DTMF entry with `text`, then the box types the key itself
        PressKeypad,    // as a click on the keypad button captioned `text`
        AppendText,     // `text` goes to the end of the box, no DTMF
        Escape,         // the page's Esc rules
    };
    Kind kind;
    QString text;
    bool operator==(const Action &) const = default;
};

// What the page does with a key before the focused control sees it; nothing
// when the key is left to the focused control and the window.
std::optional<Action> classify(int key, const QString &text, Qt::KeyboardModifiers modifiers,
                               bool numberBoxFocused);

}  // namespace DialerKeys
