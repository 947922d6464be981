#pragma once

#include <QString>

// Hands a web or mail address to the desktop's default handler. Anything
// else (files, commands, unknown schemes) is refused: the addresses come
// from settings, directories and peers. False when nothing was opened.
bool OpenUrl(const QString &address);
