/*
 * Turns the decimal text of a settings value into an int that stops at the type's limits instead
 * of wrapping.
 */
#include "settings/KeyTable.h"

int KeyTable::parseInt(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 number = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        number = number * 10 + (text[i].unicode() - u'0');
        // Holding the total at INT_MAX + 1 keeps long digit runs from overflowing qint64, yet
        // "-2147483648" still comes out exactly.
        if (number > qint64(INT_MAX) + 1)
            number = qint64(INT_MAX) + 1;
    }
    number = negative ? -number : number;
    return int(std::clamp<qint64>(number, INT_MIN, INT_MAX));
}
