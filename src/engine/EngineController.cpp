/*
 * Drives one engine through its life for the window. A start opens the stack, selects the devices,
 * ranks the codecs and adds the local account; the active account follows through
 * registerActiveAccount, after any port knocking. Engine events arrive through the event queue,
 * and registration results feed refreshStatus, which turns engine and presence state into signals.
 * The account ids are -1 while an account is out of the stack, and started_ guards the work that
 * needs a running engine.
 */
#include "engine/EngineController.h"

#include "app/LanguagePack.h"
#include "app/Log.h"
#include "calls/ErrorText.h"
#include "engine/AbsentSipEngine.h"
#include "engine/DeviceSelection.h"
#include "engine/EngineConfig.h"
#include "engine/RegistrationStatus.h"
#include "engine/SipEngineModule.h"
#include "engine/WindowMessage.h"
#include "settings/AppSettings.h"

namespace {

constexpr int kIdleTickMs = 5000;
constexpr int kDeviceRefreshMs = 1500;
const QString kVersion = QStringLiteral(BRISAVOZ_VERSION);

}  // namespace

EngineController::EngineController(AppSettings &settings, std::function<qint64()> lastInputTime, QObject *parent)
    : QObject(parent),
      settings_(settings),
      lastInputTime_(std::move(lastInputTime)),
      libraryFolder_(settings.paths.logDir + QStringLiteral("linphone")),
      engine_(std::make_unique<AbsentSipEngine>())
{
    // The handler is in place before an engine is made, so the first event already finds its
    // receiver.
    events_.setHandler([this](const EngineEvent &event) { handleEvent(event); });
    idleTimer_.setInterval(kIdleTickMs);
    connect(&idleTimer_, &QTimer::timeout, this, &EngineController::idleTick);
    deviceRefreshTimer_.setSingleShot(true);
    deviceRefreshTimer_.setInterval(kDeviceRefreshMs);
    connect(&deviceRefreshTimer_, &QTimer::timeout, this, &EngineController::refreshDevices);
    // The real engine as soon as its module is there: it also answers
    // before it is started (addresses it can call, for one).
    SipEngineModule &module = SipEngineModule::instance();
    if (module.isSettled())
        makeEngine();
    else
        module.whenSettled(this, [this] { makeEngine(); });
}

bool EngineController::makeEngine()
{
    if (engineMade_)
        return true;
    std::unique_ptr<SipEngine> made = SipEngineModule::instance().make(events_, libraryFolder_);
    if (!made)
        return false;
    engine_ = std::move(made);
    engineMade_ = true;
    return true;
}

// Stops while all members are alive. Afterwards engine_ goes before events_, which it was given,
// because members are destroyed in reverse order of declaration.
EngineController::~EngineController()
{
    stop();
}

bool EngineController::start()
{
    // Must come before the configuration is built and before applyCodecs, which reads the setting
    // again.
    fillDefaultAudioCodecs(settings_);
    emit starting();
    if (!makeEngine()) {
        Log::write(1, "engine", QStringLiteral("No SIP engine: %1").arg(SipEngineModule::instance().loadError()));
        return false;
    }
    const EngineConfig config = EngineConfig::fromSettings(settings_, kVersion);
    engine_->setMaximumCallDuration(settings_.autoHangUpTime);
    if (!engine_->start(config))
        return false;
    started_ = true;
    // selectDevices asks this watcher for the default devices, so it must exist before that call.
    soundServer_ = std::make_unique<SoundServerWatcher>();
    connect(soundServer_.get(), &SoundServerWatcher::devicesChanged, this, [this] {
        Log::write(3, "mainDlg", QStringLiteral("OnDeviceStateChanged event, schedule refresh devices"));
        scheduleDeviceRefresh();
    });
    selectDevices();
    applyCodecs();
    const SipEngine::Transports ports = engine_->transports();
    Log::write(3, "mainDlg", QStringLiteral("Create transport: UDP %1, TCP %2, TLS %3").arg(ports.udp).arg(ports.tcp).arg(ports.tls));
    idleTimer_.start();
    // Ids from an earlier run mean nothing to the new stack, and a disabled local account has to
    // read as -1.
    activeAccountId_ = -1;
    localAccountId_ = -1;
    addLocalAccount();
    // Set before the signal, so a slot that calls afterFirstStart gets its request run at once.
    firstStartDone_ = true;
    emit started();
    return true;
}

// The signal comes with every start, but the single-shot connection runs the request just once.
// Destroying the context first drops the request.
void EngineController::afterFirstStart(QObject *context, std::function<void()> request)
{
    if (firstStartDone_)
        request();
    else
        connect(this, &EngineController::started, context, std::move(request),
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

// The timers, the watcher and a pending knock are ended even when the engine never started. The
// stopping signal goes out while the accounts are still in the stack, so listeners can still use
// them.
void EngineController::stop()
{
    idleTimer_.stop();
    deviceRefreshTimer_.stop();
    soundServer_.reset();
    knocker_.cancel();
    if (!started_)
        return;
    emit stopping();
    if (settings_.accountId != 0)
        engine_->removeAccount(activeAccountId_);
    // Cleared before the engine stops, so anything that calls back in meanwhile is turned away by
    // the started_ checks.
    started_ = false;
    engine_->stop();
    activeAccountId_ = -1;
    localAccountId_ = -1;
}

// Needs a started engine, which supplies the codec ids. Codecs missing from the setting are passed
// on too, with priority 0, so that they get switched off.
void EngineController::applyCodecs()
{
    Log::write(3, "mainDlg", QStringLiteral("Set audio codecs"));
    const QStringList stackCodecs = engine_->codecIds();
    codecs_.complete(stackCodecs);
    std::vector<std::pair<QString, int>> priorities;
    for (const CodecPriority &codec : codecPriorities(stackCodecs, codecIds(settings_.audioCodecs)))
        priorities.emplace_back(codec.id, codec.priority);
    engine_->setCodecPriorities(priorities);
}

// A port of 0 or less means the transport did not open.
OpenTransports EngineController::openTransports() const
{
    const SipEngine::Transports ports = engine_->transports();
    return {ports.udp > 0, ports.tcp > 0, ports.tls > 0};
}

void EngineController::registerActiveAccount()
{
    // A waiting knock counts as a registration under way; without that test a second call could
    // start the same account twice.
    if (!started_ || engine_->isAccountValid(activeAccountId_) || knocker_.isWaiting() || settings_.accountId == 0)
        return;
    const Account &account = settings_.account;
    if (account.username.isEmpty()) {
        if (!settings_.silent)
            emit openAccountRequested(false);
        return;
    }
    emit windowTitleChanged(windowTitle(account));
    // Built now and copied into the callback, so settings edited during the knocking do not change
    // the account being added.
    const AccountConfig config = AccountConfig::forActiveAccount(account, settings_, openTransports());
    transportKind_ = config.transportKind;
    // A running call keeps its status line.
    if (engine_->calls().isEmpty())
        refreshStatus(connectingText(), 160);
    // Every knock goes out before the first REGISTER; a knock host given by
    // name is resolved in the background meanwhile.
    knocker_.knock(knockHost(settings_.portKnockerHost, account.server), parseKnockPorts(settings_.portKnockerPorts),
                   [this, config] { addActiveAccount(config); });
}

// Runs as the knocker's callback, possibly much later, so started_ is tested again. A negative id
// means the stack refused the account, and the status explains why. Without a registrar no
// registration result will follow, so the presence call is then not quiet and refreshes the status
// line itself.
void EngineController::addActiveAccount(const AccountConfig &config)
{
    if (!started_)
        return;
    int status = 0;
    activeAccountId_ = engine_->addAccount(config, true, &status);
    if (activeAccountId_ < 0) {
        emit addAccountFailed(Translate(StackStatusText(status)));
        refreshStatus(QStringLiteral("-"), 160, true);
        return;
    }
    // Quietly: the registration result sets the status line.
    setOwnPresence(true, !config.registrarUri.isEmpty());
}

void EngineController::unregisterActiveAccount()
{
    // Sent before the removal, because presence subscriptions made through the account have to end
    // while it still exists.
    emit activeAccountLeaving();
    // Otherwise a knock still waiting would add the account after it was taken out.
    knocker_.cancel();
    engine_->removeAccount(activeAccountId_);
    activeAccountId_ = -1;
}

void EngineController::reAddLocalAccount()
{
    if (!started_)
        return;
    engine_->removeAccount(localAccountId_);
    // Reset first, since addLocalAccount returns without touching the id when the account is
    // disabled.
    localAccountId_ = -1;
    addLocalAccount();
}

void EngineController::addLocalAccount()
{
    if (!settings_.enableLocalAccount)
        return;
    const AccountConfig config = AccountConfig::forLocalAccount(settings_.localAccount, settings_, openTransports(),
                                                                engine_->localAddress());
    localAccountId_ = engine_->addAccount(config, true);
}

// The presence object returns a value only when something is to be published. The status line is
// refreshed either way unless quiet is set.
void EngineController::setOwnPresence(bool back, bool quiet)
{
    const std::optional<PublishedPresence> change =
        presence_.set(back, OwnPresence::busyApplies(settings_), engine_->isRunning());
    if (change)
        engine_->setOwnPresence(change->activity, change->note);
    if (!quiet)
        refreshStatus(QString(), 160);
}

// Runs every five seconds, so both the engine and the status line are left alone until the
// presence changes.
void EngineController::idleTick()
{
    const std::optional<PublishedPresence> change =
        presence_.idleTick(lastInputTime_(), OwnPresence::busyApplies(settings_), engine_->isRunning());
    if (!change)
        return;
    engine_->setOwnPresence(change->activity, change->note);
    refreshStatus(QString(), 160);
}

void EngineController::refreshStatus(const QString &text, int icon, bool openAccount)
{
    StatusInput input;
    input.text = text;
    input.icon = icon;
    input.openAccount = openAccount;
    input.stackRunning = engine_->isRunning();
    input.callsExist = !engine_->calls().isEmpty();
    input.activeRegistrationExists = engine_->isAccountValid(activeAccountId_);
    const SipEngine::AccountInfo info = engine_->accountInfo(activeAccountId_);
    input.hasRegistrar = info.hasRegistration;
    // Being registered wins over the code. Otherwise 100 means still trying, and any other code,
    // such as 403, counts as failed.
    input.registration = info.registered            ? RegistrationState::Ok
                         : info.statusCode == 100 ? RegistrationState::InProgress
                                                  : RegistrationState::Failed;
    input.statusCode = info.statusCode;
    // Like the registration's status code, its text is the standard one:
    // a code without a standard text shows as a number.
    input.reasonPhrase = info.registered || info.statusCode == 100 ? info.statusText : StackStatusText(info.statusCode);
    input.presence = presence_.state();
    input.transportKind = transportKind_;
    input.singleMode = settings_.singleMode;
    input.AA = settings_.AA;
    input.AC = settings_.AC;
    input.autoAnswer = settings_.autoAnswer;

    // No value means nothing to report, and then none of the signals below is sent.
    const std::optional<StatusUpdate> update = updateStatus(input);
    if (!update)
        return;
    emit statusChanged(update->text, update->icon);
    if (update->bringWindowForward)
        emit bringWindowForwardRequested();
    if (update->registrationOk) {
        // The text goes out once and is then cleared, so a later renewal of the registration does
        // not place the same call again.
        emit registered(pendingDialText_);
        pendingDialText_.clear();
    }
    if (update->openAccount)
        emit openAccountRequested(true);
}

// Call only while started, as the watcher exists only then. The selection is stored for
// useConfiguredDevices to compare with.
void EngineController::selectDevices()
{
    selectedDevices_ = selectDevicesByName(engine_->audioDevices(), settings_.audioInputDevice,
                                           settings_.audioOutputDevice, settings_.audioRingDevice);
    engine_->selectAudioDevices(selectedDevices_, soundServer_->defaults());
}

void EngineController::useConfiguredDevices()
{
    if (!started_)
        return;
    // The names are looked up in the current list. If the microphone has moved from index 2 to 3,
    // the result differs from the stored selection and the devices are applied again; if nothing
    // moved, the engine is left alone.
    const SelectedDevices wanted = selectDevicesByName(engine_->audioDevices(), settings_.audioInputDevice,
                                                       settings_.audioOutputDevice, settings_.audioRingDevice);
    if (wanted != selectedDevices_)
        selectDevices();
}

void EngineController::scheduleDeviceRefresh()
{
    // Starting a running timer restarts it, so a burst of changes leads to one refresh, 1500 ms
    // after the last.
    if (started_)
        deviceRefreshTimer_.start();
}

void EngineController::refreshDevices()
{
    if (!engine_->isRunning())
        return;
    Log::write(3, "mainDlg", QStringLiteral("Execute refresh devices"));
    // The list is reloaded before selecting, because the indexes refer to places in it.
    engine_->reloadAudioDevices();
    selectDevices();
    emit devicesRefreshed();
}

void EngineController::handleEvent(const EngineEvent &event)
{
    switch (event.message) {
    case UM_ON_REG_STATE:
        // Listeners get the raw status code before the status line changes. The refresh passes
        // true, which lets a result ask for the account dialog.
        emit registrationReported(event.wParam);
        refreshStatus(QString(), 160, true);
        break;
    case UM_ON_MWI_INFO:
        emit messageWaitingChanged(event.wParam != 0);
        break;
    default:
        emit engineEvent(event);
        break;
    }
}
