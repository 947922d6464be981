/*
 * Hands log lines to the sink, or prints those up to level 1 to stderr.
 */
#include "app/Log.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex sinkMutex;
Log::Sink sink;

}  // namespace

void Log::write(int level, const char *sender, const QString &text)
{
    std::lock_guard lock(sinkMutex);
    // Called with the mutex held, so a sink must not call write() or setSink().
    if (sink) {
        sink(level, sender, text);
        return;
    }
    if (level <= 1)
        std::fprintf(stderr, "%s: %s\n", sender, qPrintable(text));
}

void Log::setSink(Sink newSink)
{
    std::lock_guard lock(sinkMutex);
    sink = std::move(newSink);
}
