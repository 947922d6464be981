#include "engine/LinphoneEngine.h"

#include "app/Log.h"
#include "engine/EngineConfig.h"
#include "engine/EventQueue.h"
#include "engine/LinphoneStack.h"
#include "engine/NssContext.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QThread>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

// Exported by the library without a public declaration: with it on, the core
// counts ZRTP as unavailable and builds no ZRTP engine into each call.
extern "C" void linphone_core_set_zrtp_not_available_simulation(LinphoneCore *core, bool_t enabled);

namespace {

// Iterating the stack is the engine's whole idle cost: fast while something
// happens, slow when the phone just sits in the tray. A request arriving then
// waits up to a second, which a caller's retransmissions easily cover.
constexpr int kBusyIterationMs = 20;
constexpr int kIdleIterationMs = 1000;
// The waker sees every request that reaches the listening sockets, but not
// those that come back over a connection the stack opened itself (an account
// on TCP or TLS): without such an account the stack is only needed for its
// own timers (registration and subscription refreshes, keep-alives), which
// tolerate a few seconds.
constexpr int kIdleIterationWithoutConnectionsMs = 5000;
// A call's media runs on a thread of its own: a quiet call needs the stack
// only for its timers (retransmissions start at 500 ms) and for what arrives,
// which the transport waker reports at once.
constexpr int kCallIterationMs = 200;
// How long the stack stays idle before the engine hands freed memory back:
// long enough that the next INVITE of a busy phone finds it still there.
constexpr int kTrimAfterIdleMs = 30000;
// The most calls the phone handles at once; the library's own limit is 10.
constexpr int kMaxSimultaneousCalls = 4;

// Once rport is switched off it stays off until the program ends, whatever
// later starts of the engine ask for.
bool rportSwitchedOff = false;

#define ASSERT_ENGINE_THREAD() Q_ASSERT(QThread::currentThread() == thread())

QString codecId(const LinphonePayloadType *type)
{
    const QString mime = fromLibrary(linphone_payload_type_get_mime_type(type));
    int rate = linphone_payload_type_get_clock_rate(type);
    // G.722 samples at 16 kHz although its RTP clock says 8000.
    if (mime.compare(u"G722", Qt::CaseInsensitive) == 0)
        rate = 16000;
    return QStringLiteral("%1/%2/%3").arg(mime).arg(rate).arg(linphone_payload_type_get_channels(type));
}

void routeLogLines(const EngineConfig &config)
{
    LinphoneLoggingService *service = linphone_logging_service_get();
    if (config.logFile.isEmpty()) {
        linphone_logging_service_set_log_level(service, LinphoneLogLevelFatal);
        Log::setSink(nullptr);
        return;
    }
    // The log holds SIP messages with account names: readable by its owner
    // only, from its first byte on, also when an older version created it.
    const int fd = ::open(QFile::encodeName(config.logFile).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    const QFileInfo file(config.logFile);
    linphone_logging_service_set_log_file(service, QFile::encodeName(file.absolutePath()).constData(),
                                          QFile::encodeName(file.fileName()).constData(), 0);
    linphone_logging_service_set_domain(service, "brisavoz");
    linphone_logging_service_set_log_level(service, LinphoneLogLevelDebug);
    Log::setSink([](int level, const char *sender, const QString &text) {
        const QByteArray line = QByteArray(sender) + ": " + text.toUtf8();
        LinphoneLoggingService *log = linphone_logging_service_get();
        if (level <= 1)
            linphone_logging_service_error(log, line.constData());
        else if (level <= 3)
            linphone_logging_service_message(log, line.constData());
        else
            linphone_logging_service_debug(log, line.constData());
    });
}

// The library's own configuration: nothing stored, nothing guessed, no
// video. The program keeps its own call history and offers no ZRTP, so the
// library's databases for them are not even opened.
QByteArray libraryConfig(const EngineConfig &config)
{
    QByteArray text = "[storage]\nuri=null\ncall_logs_db_uri=null\nzrtp_secrets_db_uri=null\n"
                      "[misc]\nhistory_max_size=0\n[video]\ncapture=0\ndisplay=0\n[sip]\nguess_hostname=0\n"
                      "auto_answer_replacing_calls=0\n"
                      // No GRUU: the Contact stays our own address, which every
                      // server routes to, not a name only a GRUU-aware one knows.
                      "supported=replaces, outbound\n";
    rportSwitchedOff = rportSwitchedOff || !config.rport;
    text += "use_rport=" + QByteArray(rportSwitchedOff ? "0" : "1") + "\n";
    // In-band digits flow only in calls that offer no telephone events; INFO
    // digits are sent by hand, with the body the peers expect.
    text += "use_rfc2833=" + QByteArray(config.dtmfMethod == DtmfMethod::InBand ? "0" : "1") + "\nuse_info=0\n";
    // Contact and Via follow what the server saw of us only when the account allows it.
    text += "[net]\nenable_nat_helper=" + QByteArray(config.contactRewrite ? "1" : "0") + "\n";
    text += "[sound]\nec_tail_len=" + QByteArray::number(config.echoCancellerTailMs) + "\n";
    return text;
}

void applyNameServers(LinphoneCore *core, const EngineConfig &config)
{
    linphone_core_enable_dns_srv(core, config.dnsSrv);
    if (config.nameServers.isEmpty())
        return;
    std::vector<QByteArray> servers;
    bctbx_list_t *list = nullptr;
    for (const QString &server : config.nameServers) {
        servers.push_back(server.toUtf8());
        list = bctbx_list_append(list, servers.back().data());
    }
    linphone_core_set_dns_servers(core, list);
    bctbx_list_free(list);
}

// The library keeps one STUN server: the first one listed.
void applyStunServers(LinphoneCore *core, const EngineConfig &config)
{
    if (config.stunServers.isEmpty())
        return;
    LinphoneNatPolicy *policy = linphone_core_create_nat_policy(core);
    linphone_nat_policy_set_stun_server(policy, config.stunServers.first().toUtf8().constData());
    linphone_nat_policy_enable_stun(policy, TRUE);
    linphone_core_set_nat_policy(core, policy);
    linphone_nat_policy_unref(policy);
}

// The ports to try for each protocol, in order. The library opens one port
// per protocol, so of two UDP requests the first one that binds is used.
class TransportCandidates {
public:
    explicit TransportCandidates(const std::vector<TransportRequest> &plan)
    {
        for (const TransportRequest &request : plan) {
            auto &ports = candidates_[int(request.protocol)];
            ports.push_back(request.port > 0 ? request.port : LC_SIP_TRANSPORT_RANDOM);
            if (request.fallBackToAnyPort && request.port > 0)
                ports.push_back(LC_SIP_TRANSPORT_RANDOM);
        }
    }

    void apply(LinphoneCore *core) const
    {
        LinphoneTransports *transports = linphone_factory_create_transports(linphone_factory_get());
        linphone_transports_set_udp_port(transports, current(TransportProtocol::UDP));
        linphone_transports_set_tcp_port(transports, current(TransportProtocol::TCP));
        linphone_transports_set_tls_port(transports, current(TransportProtocol::TLS));
        linphone_core_set_transports(core, transports);
        linphone_transports_unref(transports);
    }

    // Moves every protocol whose port did not bind to its next candidate;
    // false when nothing is left to try.
    bool advanceFailed(LinphoneTransports *used)
    {
        const int bound[3] = {linphone_transports_get_udp_port(used), linphone_transports_get_tcp_port(used),
                              linphone_transports_get_tls_port(used)};
        linphone_transports_unref(used);
        bool advanced = false;
        for (int protocol = 0; protocol < 3; ++protocol) {
            if (bound[protocol] > 0 || index_[protocol] + 1 >= candidates_[protocol].size())
                continue;
            ++index_[protocol];
            advanced = true;
        }
        return advanced;
    }

private:
    int current(TransportProtocol protocol) const
    {
        const auto &ports = candidates_[int(protocol)];
        return ports.empty() ? LC_SIP_TRANSPORT_DISABLED : ports[index_[int(protocol)]];
    }

    std::array<std::vector<int>, 3> candidates_;
    std::array<std::size_t, 3> index_{};
};

}  // namespace

bool LinphoneEngine::Stack::accountUsesConnection() const
{
    for (const auto &[id, account] : accounts) {
        if (linphone_account_params_get_transport(linphone_account_get_params(account)) != LinphoneTransportUdp)
            return true;
    }
    return false;
}

LinphoneEngine::Stack *LinphoneEngine::Stack::of(LinphoneCore *core)
{
    return static_cast<LinphoneEngine::Stack *>(linphone_core_cbs_get_user_data(linphone_core_get_current_callbacks(core)));
}

LinphoneEngine::LinphoneEngine(EventQueue &events, QString libraryFolder, QObject *parent)
    : SipEngine(parent), events_(events), libraryFolder_(std::move(libraryFolder))
{
    iterateTimer_.setTimerType(Qt::CoarseTimer);
    connect(&iterateTimer_, &QTimer::timeout, this, &LinphoneEngine::iterate);
    // Calls and bursts leave freed memory that the allocator keeps for the
    // next message; a phone that has sat idle for a while gives it back.
    trimTimer_.setSingleShot(true);
    trimTimer_.setInterval(kTrimAfterIdleMs);
    connect(&trimTimer_, &QTimer::timeout, this, [] { malloc_trim(0); });
    connect(&digitTimer_, &QTimer::timeout, this, &LinphoneEngine::feedDigits);
}

LinphoneEngine::~LinphoneEngine()
{
    stop();
}

void LinphoneEngine::setMaximumCallDuration(int seconds)
{
    maximumCallDuration_ = seconds;
}

bool LinphoneEngine::isRunning() const
{
    return stack_ && linphone_core_get_global_state(stack_->core) == LinphoneGlobalOn;
}

bool LinphoneEngine::start(const EngineConfig &config)
{
    ASSERT_ENGINE_THREAD();
    if (stack_)
        return true;
    routeLogLines(config);
    // Done already where the engine came as a module.
    holdNssContext();

    QDir().mkpath(libraryFolder_);
    const QByteArray folder = QFile::encodeName(QDir(libraryFolder_).absolutePath() + u'/');
    LinphoneFactory *factory = linphone_factory_get();
    linphone_factory_set_data_dir(factory, folder.constData());
    linphone_factory_set_config_dir(factory, folder.constData());
    // Plugins of our own only: the system's folder holds a video output that
    // drags a whole second toolkit into the process.
    QDir().mkpath(libraryFolder_ + QStringLiteral("/plugins"));
    linphone_factory_set_msplugins_dir(factory, (folder + "plugins").constData());

    // The stack's SIP parser takes a pool of a few hundred KiB for every
    // message it reads and frees it at once. With the allocator's defaults
    // that memory goes back to the system each time and the next message
    // faults it in again, a good part of the time from an INVITE to the 180;
    // the heap keeps it instead, up to 8 MiB of free memory, until the
    // engine turns idle and gives it back (iterate()).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    auto stack = std::make_unique<Stack>(*this);
    LinphoneConfig *libraryConfiguration = linphone_factory_create_config_from_string(factory, libraryConfig(config).constData());
    stack->core = linphone_factory_create_core_with_config_3(factory, libraryConfiguration, nullptr);
    linphone_config_unref(libraryConfiguration);
    if (!stack->core)
        return false;

    LinphoneCore *core = stack->core;
    stack->callbacks = linphone_factory_create_core_cbs(factory);
    linphone_core_cbs_set_user_data(stack->callbacks, stack.get());
    Stack::installCallbacks(stack->callbacks);
    linphone_core_add_callbacks(core, stack->callbacks);

    linphone_core_enable_ipv6(core, FALSE);
    // The library readies a ZRTP engine for every call in case the peer
    // offers ZRTP, even for calls that stay unencrypted; the phone never
    // uses ZRTP, and the engine is part of the work between an INVITE and
    // the 180. No public switch or configuration key stops it.
    linphone_core_set_zrtp_not_available_simulation(core, TRUE);
    linphone_core_enable_auto_send_ringing(core, FALSE);
    // The phone has no text chat. The library would take in a MESSAGE
    // anyway and, with no message store (see libraryConfig), crash on it; it
    // answers "501 Not Implemented" instead.
    linphone_core_disable_chat(core, LinphoneReasonNotImplemented);
    linphone_core_set_ring(core, nullptr);
    linphone_core_set_ringback(core, nullptr);
    linphone_core_set_media_resource_mode(core, LinphoneSharedMediaResources);
    linphone_core_set_max_calls(core, kMaxSimultaneousCalls);
    linphone_core_set_user_agent(core, config.userAgent.toUtf8().constData(), nullptr);
    linphone_core_enable_echo_cancellation(core, config.echoCancellerTailMs > 0);
    linphone_core_enable_generic_comfort_noise(core, config.VAD);
    applyNameServers(core, config);
    applyStunServers(core, config);
    TransportCandidates transports(config.transports);
    transports.apply(core);

    if (linphone_core_start(core) != 0) {
        stack_ = std::move(stack);
        stop();
        return false;
    }
    stack_ = std::move(stack);
    for (int i = 0; i < 5 && linphone_core_get_global_state(core) != LinphoneGlobalOn; ++i)
        linphone_core_iterate(core);
    if (!isRunning()) {
        stop();
        return false;
    }
    // A fixed port that is taken falls back to the next candidate, then to any port.
    while (transports.advanceFailed(linphone_core_get_transports_used(core))) {
        transports.apply(core);
        linphone_core_iterate(core);
    }
    if (audioDevices().empty())
        linphone_core_set_use_files(core, TRUE);  // no sound card: calls still connect
    const Transports bound = LinphoneEngine::transports();
    waker_.watch({bound.udp, bound.tcp, bound.tls}, [this] { keepBusy(); });
    keepBusy();
    return true;
}

void LinphoneEngine::stop()
{
    ASSERT_ENGINE_THREAD();
    if (!stack_)
        return;
    iterateTimer_.stop();
    trimTimer_.stop();
    digitTimer_.stop();
    keyTones_.clear();
    microphoneSilenced_ = false;
    waker_.clear();
    stopSound();
    LinphoneCore *core = stack_->core;
    linphone_core_terminate_all_calls(core);
    for (LinphoneEvent *event : std::as_const(stack_->messageSummaries)) {
        linphone_event_terminate(event);
        linphone_event_unref(event);
    }
    stack_->messageSummaries.clear();
    linphone_core_stop(core);
    if (stack_->conference)
        linphone_conference_unref(std::exchange(stack_->conference, nullptr));
    for (Stack::CallSlot &slot : stack_->calls) {
        delete slot.hangupTimer;
        if (slot.call)
            linphone_call_unref(slot.call);
        slot = {};
    }
    for (auto &[id, account] : stack_->accounts)
        linphone_account_unref(account);
    linphone_core_remove_callbacks(core, stack_->callbacks);
    linphone_core_cbs_unref(stack_->callbacks);
    linphone_core_unref(core);
    stack_.reset();
}

void LinphoneEngine::iterate()
{
    if (!stack_)
        return;
    linphone_core_iterate(stack_->core);
    const bool active = !busyUntil_.hasExpired();
    const bool inCall = linphone_core_get_calls_nb(stack_->core) > 0;
    const bool busy = active || inCall;
    const int pace = active                            ? kBusyIterationMs
                     : inCall                          ? kCallIterationMs
                     : stack_->accountUsesConnection() ? kIdleIterationMs
                                                       : kIdleIterationWithoutConnectionsMs;
    if (iterateTimer_.interval() == pace)
        return;
    iterateTimer_.start(pace);
    if (!busy)
        trimTimer_.start();
}

// The fast pace after anything that makes the stack talk, for at least
// `ms`; a slower pace comes back when nothing happened for a while.
void LinphoneEngine::keepBusy(int ms)
{
    if (!stack_)
        return;
    if (busyUntil_.remainingTime() < ms)
        busyUntil_.setRemainingTime(ms);
    trimTimer_.stop();
    // What was just asked of the stack goes out now, not at the next tick.
    iterateTimer_.start(0);
}

LinphoneEngine::Transports LinphoneEngine::transports() const
{
    if (!stack_)
        return {};
    LinphoneTransports *used = linphone_core_get_transports_used(stack_->core);
    const auto portOrNone = [](int port) { return port > 0 ? port : -1; };
    Transports result{portOrNone(linphone_transports_get_udp_port(used)),
                      portOrNone(linphone_transports_get_tcp_port(used)),
                      portOrNone(linphone_transports_get_tls_port(used))};
    linphone_transports_unref(used);
    return result;
}

QString LinphoneEngine::localAddress() const
{
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

QStringList LinphoneEngine::codecIds() const
{
    QStringList ids;
    if (!stack_)
        return ids;
    bctbx_list_t *types = linphone_core_get_audio_payload_types(stack_->core);
    for (bctbx_list_t *it = types; it; it = it->next)
        ids << codecId(static_cast<LinphonePayloadType *>(it->data));
    bctbx_list_free_with_data(types, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
    return ids;
}

QStringList LinphoneEngine::enabledCodecIds() const
{
    QStringList ids;
    if (!stack_)
        return ids;
    bctbx_list_t *types = linphone_core_get_audio_payload_types(stack_->core);
    for (bctbx_list_t *it = types; it; it = it->next) {
        auto *type = static_cast<LinphonePayloadType *>(it->data);
        if (linphone_payload_type_enabled(type))
            ids << codecId(type);
    }
    bctbx_list_free_with_data(types, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
    return ids;
}

void LinphoneEngine::setCodecPriorities(const std::vector<std::pair<QString, int>> &priorities)
{
    ASSERT_ENGINE_THREAD();
    if (!stack_)
        return;
    bctbx_list_t *types = linphone_core_get_audio_payload_types(stack_->core);
    std::vector<std::pair<int, LinphonePayloadType *>> ranked;
    for (bctbx_list_t *it = types; it; it = it->next) {
        auto *type = static_cast<LinphonePayloadType *>(it->data);
        int priority = 0;
        for (const auto &[id, value] : priorities) {
            if (id.compare(codecId(type), Qt::CaseInsensitive) == 0)
                priority = value;
        }
        linphone_payload_type_enable(type, priority > 0);
        ranked.emplace_back(priority, type);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    bctbx_list_t *ordered = nullptr;
    for (const auto &entry : ranked)
        ordered = bctbx_list_append(ordered, entry.second);
    linphone_core_set_audio_payload_types(stack_->core, ordered);
    bctbx_list_free(ordered);
    bctbx_list_free_with_data(types, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
}

namespace {

std::vector<AudioDevice> describeDevices(const bctbx_list_t *list)
{
    std::vector<AudioDevice> devices;
    for (const bctbx_list_t *it = list; it; it = it->next) {
        auto *device = static_cast<LinphoneAudioDevice *>(it->data);
        const int capabilities = linphone_audio_device_get_capabilities(device);
        devices.push_back({fromLibrary(linphone_audio_device_get_device_name(device)),
                           (capabilities & LinphoneAudioDeviceCapabilityRecord) != 0,
                           (capabilities & LinphoneAudioDeviceCapabilityPlay) != 0});
    }
    return devices;
}

QString deviceName(const LinphoneAudioDevice *device)
{
    return device ? fromLibrary(linphone_audio_device_get_device_name(device)) : QString();
}

// The library itself tells devices apart by id.
bool sameDevice(const LinphoneAudioDevice *a, const LinphoneAudioDevice *b)
{
    return a && b && qstrcmp(linphone_audio_device_get_id(a), linphone_audio_device_get_id(b)) == 0;
}

// A call keeps the devices it came with, a ringing one too, until it is given
// others. Once its streams run, new devices take effect only when they
// restart, which a re-INVITE without changes brings about.
void moveCall(LinphoneCore *core, LinphoneCall *call, LinphoneAudioDevice *input, LinphoneAudioDevice *output)
{
    const LinphoneCallState state = linphone_call_get_state(call);
    if (state == LinphoneCallStateEnd || state == LinphoneCallStateError || state == LinphoneCallStateReleased)
        return;
    bool moved = false;
    if (input && !sameDevice(linphone_call_get_input_audio_device(call), input)) {
        linphone_call_set_input_audio_device(call, input);
        moved = true;
    }
    if (output && !sameDevice(linphone_call_get_output_audio_device(call), output)) {
        linphone_call_set_output_audio_device(call, output);
        moved = true;
    }
    if (moved && (state == LinphoneCallStateStreamsRunning || state == LinphoneCallStatePausedByRemote)) {
        LinphoneCallParams *params = linphone_core_create_call_params(core, call);
        linphone_call_update(call, params);
        linphone_call_params_unref(params);
    }
}

}  // namespace

std::vector<AudioDevice> LinphoneEngine::audioDevices() const
{
    if (!stack_)
        return {};
    bctbx_list_t *list = linphone_core_get_extended_audio_devices(stack_->core);
    std::vector<AudioDevice> devices = describeDevices(list);
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    return devices;
}

// The library lists no device that stands for the sound server's default,
// and its own default is merely the first device it found.
void LinphoneEngine::selectAudioDevices(const SelectedDevices &selected, const SoundServerDefaults &system)
{
    ASSERT_ENGINE_THREAD();
    if (!stack_)
        return;
    LinphoneCore *core = stack_->core;
    bctbx_list_t *list = linphone_core_get_extended_audio_devices(core);
    const SelectedDevices systemDevices =
        selectDevicesByName(describeDevices(list), system.capture, system.playback, system.playback);
    const auto pick = [list](int index, int systemIndex, int capability) -> LinphoneAudioDevice * {
        if (index < 0)
            index = systemIndex;
        if (index >= 0)
            return static_cast<LinphoneAudioDevice *>(bctbx_list_nth_data(list, index));
        for (bctbx_list_t *it = list; it; it = it->next) {
            auto *device = static_cast<LinphoneAudioDevice *>(it->data);
            if (linphone_audio_device_get_capabilities(device) & capability)
                return device;
        }
        return nullptr;
    };
    LinphoneAudioDevice *input = pick(selected.capture, systemDevices.capture, LinphoneAudioDeviceCapabilityRecord);
    LinphoneAudioDevice *output = pick(selected.playback, systemDevices.playback, LinphoneAudioDeviceCapabilityPlay);
    LinphoneAudioDevice *ringer = pick(selected.ring, systemDevices.ring, LinphoneAudioDeviceCapabilityPlay);
    if (input)
        linphone_core_set_default_input_audio_device(core, input);
    if (output)
        linphone_core_set_default_output_audio_device(core, output);
    if (ringer)
        linphone_core_set_ringer_device(core, linphone_audio_device_get_id(ringer));
    for (const bctbx_list_t *it = linphone_core_get_calls(core); it; it = it->next)
        moveCall(core, static_cast<LinphoneCall *>(it->data), input, output);
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    // A player keeps the device it was opened on: a ring sound starts again
    // on the ring device as it is now.
    if (stack_->soundPlayer && stack_->soundOnRingDevice) {
        const QString file = stack_->soundFile;
        playSound(file, true, stack_->soundLevel, stack_->soundRepeats);
    }
}

void LinphoneEngine::reloadAudioDevices()
{
    ASSERT_ENGINE_THREAD();
    if (!stack_)
        return;
    linphone_core_reload_sound_devices(stack_->core);
    // Calls went to files while there was no sound card; now there is one.
    if (linphone_core_get_use_files(stack_->core) && !audioDevices().empty())
        linphone_core_set_use_files(stack_->core, FALSE);
}

QString LinphoneEngine::currentCaptureDevice() const
{
    return stack_ ? deviceName(linphone_core_get_default_input_audio_device(stack_->core)) : QString();
}

QString LinphoneEngine::currentPlaybackDevice() const
{
    return stack_ ? deviceName(linphone_core_get_default_output_audio_device(stack_->core)) : QString();
}

// The library keeps the ring device by id only.
QString LinphoneEngine::currentRingDevice() const
{
    if (!stack_)
        return {};
    const char *id = linphone_core_get_ringer_device(stack_->core);
    bctbx_list_t *list = linphone_core_get_extended_audio_devices(stack_->core);
    QString name;
    for (bctbx_list_t *it = list; it && name.isEmpty(); it = it->next) {
        auto *device = static_cast<LinphoneAudioDevice *>(it->data);
        if (qstrcmp(linphone_audio_device_get_id(device), id) == 0)
            name = deviceName(device);
    }
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    return name;
}
