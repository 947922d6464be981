#pragma once

#include <QByteArray>
#include <QString>

// Text files written by older versions carry no byte-order mark and were
// written in the Windows code page of the day. Valid UTF-8 is taken as such;
// anything else is read as Windows-1252, which maps every byte to a
// character, so nothing is lost when the text is written back.
QString decodeEightBitText(const QByteArray &bytes);
