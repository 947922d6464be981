#include "calls/RunCommand.h"

#include "app/Log.h"
#include "engine/EventQueue.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

RunCommand::RunCommand(EventQueue *heldEvents, std::chrono::milliseconds waitLimit)
    : heldEvents_(heldEvents), waitLimit_(waitLimit)
{
}

void RunCommand::run(const QString &command, const QString &userPart) const
{
    QStringList arguments = QProcess::splitCommand(command.trimmed());
    if (arguments.isEmpty())
        return;
    const QString program = arguments.takeFirst();
    if (!userPart.isEmpty())
        arguments.append(userPart);

    // Owned by nobody once started: a program outliving the wait must not be
    // killed with its QProcess, which deletes itself when the program ends.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });

    // Connections made with the loop as context end with it, so a program
    // ending after the wait touches nothing of this call.
    QEventLoop wait;
    bool ended = false;
    QObject::connect(process, &QProcess::finished, &wait, [&] {
        ended = true;
        wait.quit();
    });
    QObject::connect(process, &QProcess::errorOccurred, &wait, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        Log::write(1, "mainDlg",
                   QStringLiteral("Cannot run command %1: %2").arg(command, process->errorString()));
        ended = true;
        wait.quit();
    });
    QTimer::singleShot(waitLimit_, &wait, &QEventLoop::quit);

    const EventQueue::HoldId hold = heldEvents_ ? heldEvents_->hold() : 0;
    process->start();
    if (!ended)
        wait.exec();
    if (heldEvents_)
        heldEvents_->release(hold);
    if (!ended)
        Log::write(
            3, "mainDlg",
            QStringLiteral("Command still running after %1 ms: %2").arg(waitLimit_.count()).arg(command));
}
