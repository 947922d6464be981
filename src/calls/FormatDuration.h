#pragma once

#include <QString>

// "m:ss" below an hour, "h:mm:ss" from one on; no text for 0 seconds unless
// showZero.
QString FormatDuration(int seconds, bool showZero);
