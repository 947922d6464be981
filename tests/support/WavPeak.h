#pragma once

#include <QString>

// The largest sample of a finished 16-bit PCM WAV file, 0 for silence, -1
// when unreadable or when its header does not tell its lengths.
int peakOfWav(const QString &path);
