#include "app/RazaradodOvi.h"

#include "app/Product.h"
#include "app/CrashHandler.h"
#include "app/LanguagePack.h"
#include "app/SingleInstance.h"
#include "app/StartArgument.h"
#include "engine/SipEngineModule.h"
#include "ui/CmainDlg.h"

#include <QDBusConnection>
#include <QFile>
#include <QIcon>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The engine starts after the window's first paint, or after this long when
// no paint comes (a window manager that keeps the window unmapped).
constexpr int kEngineStartLimitMs = 1000;

int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    if (write(terminationPipe[0], &byte, 1) < 0)
        return;
}

}  // namespace

RazaradodOvi::RazaradodOvi(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(kProductName);
    setDesktopFileName(QStringLiteral("brisavoz"));
    // The main window hides instead of closing; the program ends when it is destroyed.
    setQuitOnLastWindowClosed(false);
}

RazaradodOvi::~RazaradodOvi() = default;

QString RazaradodOvi::argumentText(const QStringList &arguments)
{
    return arguments.mid(1).join(u' ');
}

int RazaradodOvi::run()
{
    const AppPaths paths = AppPaths::resolve(applicationFilePath(), QStringLiteral(BRISAVOZ_INSTALL_BINDIR),
                                             AppPaths::Environment::fromSystem());
    paths.createDirectories();
    settings_.load(paths);
    CrashHandler::install(paths.logDir, paths.programPath, settings_.startTime);

    const QString argument = argumentText(arguments());
    instance_ = std::make_unique<SingleInstance>(paths.programPath);
    if (instance_->isRunning())
        return relayToRunningInstance(argument);
    const StartArgument start =
        StartArgument::forFirstInstance(argument, settings_.settingsFileExisted, settings_.silent);
    if (start.exitAtOnce)
        return 0;
    // From here on a termination signal waits for the main window to end the program.
    watchTerminationSignals();
    // Two starts at the same moment: the one that does not get the socket relays.
    if (!instance_->listen([this](quint32 kind, const QString &text) {
            return mainDlg_ ? mainDlg_->onInstanceMessage(kind, text) : 1u;
        }))
        return relayToRunningInstance(argument);

    loadEngineModule();
    loadEmbeddedPackForLocale();

    settings_.startedHidden = start.hidden;
    const CmainDlg::StartOptions options{start.hidden, start.keepOutOfSight};
    mainDlg_ = new CmainDlg(settings_, options);
    // Once the window has shut down the program ends, whatever windows, menus
    // or dialogs are still open: exit() leaves every event loop and asks no
    // window whether it agrees to close.
    connect(mainDlg_, &CmainDlg::shutDownFinished, this, [] { exit(0); });
    connect(mainDlg_, &QObject::destroyed, this, [this] { mainDlg_ = nullptr; });
    // Session end requests are granted; the settings are saved on the way out.
    connect(this, &QGuiApplication::commitDataRequest, this, [](QSessionManager &) {});
    connect(this, &QCoreApplication::aboutToQuit, this, [this] {
        if (mainDlg_)
            mainDlg_->destroyWindow();
    });
    // For the start-up benchmark: "painted" on stdout when the main window
    // first paints, then the orderly end.
    exitAtFirstPaint_ = qEnvironmentVariableIsSet("BRISAVOZ_EXIT_AT_FIRST_PAINT");
    startCommand_ = start.pending;
    // The engine takes a while to start; a window on screen paints first.
    engineAfterPaint_ = mainDlg_->isVisible() && !mainDlg_->isMinimized();
    if (exitAtFirstPaint_ || engineAfterPaint_)
        mainDlg_->installEventFilter(this);
    // Started from the event loop, so that an end requested meanwhile (a
    // signal while the engine's failure is asked about) ends it.
    QTimer::singleShot(engineAfterPaint_ ? kEngineStartLimitMs : 0, mainDlg_, [this] { startEngine(); });
    const int code = exec();
    // Deleted here, outside any event loop, when it was not deleted before.
    delete mainDlg_;
    return code;
}

// The SIP engine's module loads on a thread of its own while the window is
// built: from beside the program (a build or a portable copy), or from where
// it is installed. While a library loads, the process can neither load
// another one nor start a thread: the window's icon engine and the desktop
// bus's thread come first (the settings loaded the crypto library's). No
// dialog is built at start, so the image format plugins that their buttons'
// icons need load when the first one opens.
void RazaradodOvi::loadEngineModule()
{
    QIcon(QStringLiteral(":/icons/brisavoz.svg")).pixmap(16, 16);
    QDBusConnection::sessionBus();
    const QByteArray name(SipEngineModule::kFileName);
    SipEngineModule::instance().loadInBackground(
        {QFile::encodeName(applicationDirPath()) + '/' + name, QByteArray(BRISAVOZ_INSTALL_MODULEDIR "/") + name});
}

// Starts the engine once; then the command this start was given runs.
void RazaradodOvi::startEngine()
{
    if (engineStartTried_ || !mainDlg_)
        return;
    // The engine starts the moment its module has loaded too.
    SipEngineModule &module = SipEngineModule::instance();
    if (!module.isSettled()) {
        module.whenSettled(mainDlg_, [this] { startEngine(); });
        return;
    }
    engineStartTried_ = true;
    mainDlg_->startEngine([this] {
        if (mainDlg_)
            mainDlg_->processCommand(startCommand_);
    });
}

bool RazaradodOvi::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mainDlg_ && event->type() == QEvent::Paint) {
        mainDlg_->removeEventFilter(this);
        if (exitAtFirstPaint_) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QMetaObject::invokeMethod(mainDlg_, &CmainDlg::destroyWindow, Qt::QueuedConnection);
        }
        // Queued: the painted window reaches the screen before the engine starts.
        if (engineAfterPaint_)
            QMetaObject::invokeMethod(mainDlg_, [this] { startEngine(); }, Qt::QueuedConnection);
    }
    return QApplication::eventFilter(watched, event);
}

// The second start hands its argument over and ends; each answer arrives
// from the event loop and leads to the next step.
int RazaradodOvi::relayToRunningInstance(const QString &argument)
{
    switch (StartArgument::forSecondInstance(argument)) {
    case StartArgument::Relay::Nothing:
        return 0;
    case StartArgument::Relay::Close:
        instance_->send(SingleInstance::Close, QString(), [](std::optional<quint32>) { exit(0); });
        break;
    case StartArgument::Relay::BringToFront:
        QMetaObject::invokeMethod(this, &RazaradodOvi::bringRunningInstanceForward, Qt::QueuedConnection);
        break;
    case StartArgument::Relay::Command:
        // The running instance answers 1 when it did not take the command.
        instance_->send(SingleInstance::Relay, argument, [this](std::optional<quint32> answer) {
            if (answer.value_or(0) != 0)
                bringRunningInstanceForward();
            else
                exit(0);
        });
        break;
    }
    return exec();
}

void RazaradodOvi::bringRunningInstanceForward()
{
    if (settings_.silent)
        exit(0);
    else
        instance_->send(SingleInstance::BringToFront, QString(), [](std::optional<quint32>) { exit(0); });
}

// SIGTERM, SIGINT and SIGHUP (logout, shutdown, kill) end the program the
// orderly way, through the main window, so the settings are saved. The
// handler runs once per signal: the same signal again ends the process at
// once, should the orderly way ever hang.
void RazaradodOvi::watchTerminationSignals()
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        if (read(terminationPipe[1], &byte, 1) < 0)
            return;
        if (mainDlg_)
            mainDlg_->destroyWindow();
        else
            exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}
