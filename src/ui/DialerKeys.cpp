/*
 * Sorts a key press into one dialer action, and keeps the table of telephone captions with their
 * letters. That table answers both caption questions: the value found gives the letters, and mere
 * membership marks a telephone key. Classifying keeps no state; its checks run in order and the
 * first match decides, so their order is part of the behaviour.
 */
#include "ui/DialerKeys.h"

#include <QHash>

namespace {

const QHash<QString, QString> &letterMap()
{
    // Captions without letters still need an entry: without it "1" or "#" would no longer count as
    // a telephone key.
    static const QHash<QString, QString> map{
        {QStringLiteral("1"), QString()},           {QStringLiteral("2"), QStringLiteral("ABC")},
        {QStringLiteral("3"), QStringLiteral("DEF")}, {QStringLiteral("4"), QStringLiteral("GHI")},
        {QStringLiteral("5"), QStringLiteral("JKL")}, {QStringLiteral("6"), QStringLiteral("MNO")},
        {QStringLiteral("7"), QStringLiteral("PQRS")}, {QStringLiteral("8"), QStringLiteral("TUV")},
        {QStringLiteral("9"), QStringLiteral("WXYZ")}, {QStringLiteral("0"), QString()},
        {QStringLiteral("*"), QString()},           {QStringLiteral("#"), QString()},
    };
    return map;
}

}  // namespace

QString DialerKeys::letters(const QString &caption)
{
    return letterMap().value(caption);
}

bool DialerKeys::isTelephoneKey(const QString &caption)
{
    return letterMap().contains(caption);
}

std::optional<DialerKeys::Action> DialerKeys::classify(int key, const QString &text,
                                                       Qt::KeyboardModifiers modifiers, bool numberBoxFocused)
{
    // Tested before the modifiers, so Ctrl+Esc also counts as Escape.
    if (key == Qt::Key_Escape)
        return Action{Action::Escape, {}};
    // Shortcuts with Ctrl, Alt or Meta belong to the window.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    if (key == Qt::Key_Backspace)
        return numberBoxFocused ? std::nullopt : std::optional(Action{Action::PressKeypad, QStringLiteral("<")});
    // Arrows and function keys carry no text and end here.
    if (text.size() != 1)
        return std::nullopt;

    const QChar character = text.front();
    if ((character >= u'0' && character <= u'9') || character == u'*' || character == u'#')
        return Action{numberBoxFocused ? Action::TypeWithDtmf : Action::PressKeypad, text};
    // The action carries "#" in place of the key's own "/".
    if (character == u'/')
        return Action{numberBoxFocused ? Action::TypeWithDtmf : Action::PressKeypad, QStringLiteral("#")};
    // Beyond this point keys act only outside the box; inside it, "+" or "-" is ordinary typing.
    if (numberBoxFocused)
        return std::nullopt;
    if (character == u'-')
        return Action{Action::PressKeypad, QStringLiteral("<")};
    if (character == u'+')
        return Action{Action::PressKeypad, QStringLiteral("+")};
    if (character == u'.')
        return Action{Action::AppendText, QStringLiteral(".")};
    return std::nullopt;
}
