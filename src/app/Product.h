#pragma once

#include <QString>

// The product's name: folder names, window titles, the user agent, the
// status line when nothing is registered.
inline const QString kProductName = QStringLiteral("Brisavoz");
