#pragma once

#include <QChar>

// Characters that end a line or steer a terminal (C0 and C1 controls, line
// and paragraph separators): no part of a number, a command or a value that
// is written to a file line.
inline bool IsControlCharacter(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}
