/*
 * Decides by exact, case-sensitive comparison what the single argument means, for a start that
 * becomes the running instance and for one that finds another already running.
 */
#include "app/StartArgument.h"

StartArgument StartArgument::forFirstInstance(const QString &argument, bool settingsFileExisted, bool silent)
{
    StartArgument start;
    start.exitAtOnce = argument == u"/exit" || argument == u"/answer" || argument == u"/hangupall";
    start.hidden = argument == u"/hidden";
    const bool minimized = argument == u"/minimized";
    start.keepOutOfSight = start.hidden || (settingsFileExisted && (minimized || silent));
    if (!start.hidden && !minimized && !start.exitAtOnce)
        start.pending = argument;
    return start;
}

StartArgument::Relay StartArgument::forSecondInstance(const QString &argument)
{
    if (argument == u"/exit")
        return Relay::Close;
    if (argument == u"/minimized" || argument == u"/hidden")
        return Relay::Nothing;
    if (argument.isEmpty())
        return Relay::BringToFront;
    // Unlike in a first instance, "/answer" and "/hangupall" count as commands here, because the
    // running instance may have calls they can act on.
    return Relay::Command;
}
