#pragma once

#include "support/PulseAudioServer.h"

// The sound server of media_tests: started before the first test, so the
// library finds it in its first core. Sinks "Main" (the default, "Main
// Speaker") and "Ring" ("Ring Speaker"), source "Mic" ("Microphone").
PulseAudioServer &mediaSoundServer();

// The daemon names of the sinks that streams play on, one per stream.
QStringList sinksPlayedOn();
