#include "calls/RunCommand.h"

#include "app/Log.h"
#include "engine/EventQueue.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace
{

// One wait for a started program: ends once, with the program, its failure to
// start or the limit, whichever comes first, and releases the held events
// after the caller has gone on. Dies with its context, releasing them too.
class CommandWait : public QObject
{
public:
    CommandWait(EventQueue *heldEvents, std::function<void()> then, const QObject *context)
        : heldEvents_(heldEvents), then_(std::move(then))
    {
        if (heldEvents_)
            hold_ = heldEvents_->hold();
        // Not a child: the context may be const; it ends the wait when it goes.
        connect(context, &QObject::destroyed, this, [this] {
            then_ = nullptr;
            end();
        });
    }
    ~CommandWait() override { releaseEvents(); }

    void end()
    {
        if (ended_)
            return;
        ended_ = true;
        if (then_)
            std::exchange(then_, nullptr)();
        releaseEvents();
        deleteLater();
    }

private:
    void releaseEvents()
    {
        if (heldEvents_ && hold_)
            heldEvents_->release(std::exchange(hold_, 0));
    }

    QPointer<EventQueue> heldEvents_;
    quint64 hold_ = 0;
    std::function<void()> then_;
    bool ended_ = false;
};

} // namespace

RunCommand::RunCommand(EventQueue *heldEvents, std::chrono::milliseconds waitLimit)
    : heldEvents_(heldEvents), waitLimit_(waitLimit)
{
}

void RunCommand::run(const QString &command, const QString &userPart, const QObject *context,
                     std::function<void()> then) const
{
    QStringList arguments = QProcess::splitCommand(command.trimmed());
    if (arguments.isEmpty()) {
        if (then)
            then();
        return;
    }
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

    // Connections made with the wait as context end with it, so a program
    // ending after the wait touches nothing.
    auto *wait = new CommandWait(heldEvents_, std::move(then), context);
    QObject::connect(process, &QProcess::finished, wait, &CommandWait::end);
    QObject::connect(process, &QProcess::errorOccurred, wait, [wait, process, command](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        Log::write(1, "mainDlg", QStringLiteral("Cannot run command %1: %2").arg(command, process->errorString()));
        wait->end();
    });
    QTimer::singleShot(waitLimit_, wait, [wait, command, limit = waitLimit_] {
        Log::write(3, "mainDlg", QStringLiteral("Command still running after %1 ms: %2").arg(limit.count()).arg(command));
        wait->end();
    });
    process->start();
}
