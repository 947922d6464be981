/*
 * Follows the sound server through libpulse and tells the watcher's thread when the devices or the
 * defaults change. A ready context subscribes to events and starts a reading, which runs from
 * server info through sinks to sources and ends in publish. A lost connection publishes an empty
 * view and sets a timer that connects afresh. The reading state belongs to the mainloop's thread;
 * results cross over as a queued call.
 */
#include "engine/SoundServerWatcher.h"

#include "app/Log.h"
#include "app/RunTimeLibrary.h"

#include <pulse/pulseaudio.h>

#include <QStringList>

namespace {

// The one list of libpulse functions in use: it is expanded once to declare the pointers and once
// to resolve them. A function has to be added here before it can be called through pulse_.
#define PULSE_FUNCTIONS(F)                                                                                   \
    F(pa_threaded_mainloop_new) F(pa_threaded_mainloop_set_name) F(pa_threaded_mainloop_start)              \
    F(pa_threaded_mainloop_lock) F(pa_threaded_mainloop_unlock) F(pa_threaded_mainloop_stop)                \
    F(pa_threaded_mainloop_free) F(pa_threaded_mainloop_get_api) F(pa_context_new)                          \
    F(pa_context_set_state_callback) F(pa_context_set_subscribe_callback) F(pa_context_connect)             \
    F(pa_context_disconnect) F(pa_context_unref) F(pa_context_errno) F(pa_context_get_state)                \
    F(pa_context_subscribe) F(pa_context_get_server_info) F(pa_context_get_sink_info_list)                  \
    F(pa_context_get_source_info_list) F(pa_operation_unref) F(pa_strerror) F(pa_gettimeofday)              \
    F(pa_timeval_add)

struct PulseLibrary {
// decltype takes the signature from the header without using the function itself, so no link
// dependency on libpulse arises.
#define DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;
    PULSE_FUNCTIONS(DECLARE_FUNCTION)
#undef DECLARE_FUNCTION
};

// The SIP library's module has brought libpulse in by the time a watcher
// starts. The program itself does not link it, so that it is not mapped
// and relocated before the main window first paints.
const PulseLibrary *loadedPulse()
{
    // Runs once per process, and a failure is remembered too: later watchers get null without
    // another attempt.
    static const PulseLibrary *loaded = []() -> const PulseLibrary * {
        static PulseLibrary api;
        void *library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        bool complete = library != nullptr;
// The && stops at the first failure, so a null library is never searched and one missing function
// rejects the whole table.
#define RESOLVE_FUNCTION(name) complete = complete && resolveFunction(library, #name, api.name);
        PULSE_FUNCTIONS(RESOLVE_FUNCTION)
#undef RESOLVE_FUNCTION
        if (!complete) {
            Log::write(1, "mainDlg",
                       QStringLiteral("libpulse.so.0 not loaded: %1").arg(QString::fromLocal8Bit(dlerror())));
            return nullptr;
        }
        return &api;
    }();
    return loaded;
}

// In microseconds: 2 * 1,000,000, so two seconds between attempts.
constexpr pa_usec_t kRetryUsec = 2 * PA_USEC_PER_SEC;

// What the SIP library can see of the server: its devices by description
// (monitors are not devices to it) and the defaults.
struct ServerView {
    // Order counts in the comparison. The defaults hold descriptions, not the server's internal
    // names, and stay unset when the default is not among the listed devices.
    QStringList sinks;
    QStringList sources;
    SoundServerDefaults defaults;
    bool operator==(const ServerView &) const = default;
};

}  // namespace

// Everything here but the constructor and destructor runs on the mainloop's
// thread. Reading the server takes three requests in a row; the events that
// come meanwhile make one more reading. Only what the library can see counts
// as a change: a new volume or a stream starting does not.
class SoundServerWatcher::Connection {
public:
    Connection(SoundServerWatcher &watcher, const PulseLibrary &pulse)
        : watcher_(watcher), pulse_(pulse), mainloop_(pulse.pa_threaded_mainloop_new())
    {
        pulse_.pa_threaded_mainloop_set_name(mainloop_, "sound server");
        // Connecting before the thread starts needs no lock, as no callback can run at the same
        // time yet.
        connect();
        pulse_.pa_threaded_mainloop_start(mainloop_);
    }

    ~Connection()
    {
        // The thread is still running here, so the timer and the context may only be touched under
        // the lock. It must be released before the stop, which waits for the thread to end; only
        // then can the mainloop be freed.
        pulse_.pa_threaded_mainloop_lock(mainloop_);
        if (retry_)
            api()->time_free(retry_);
        dropContext();
        pulse_.pa_threaded_mainloop_unlock(mainloop_);
        pulse_.pa_threaded_mainloop_stop(mainloop_);
        pulse_.pa_threaded_mainloop_free(mainloop_);
    }

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

private:
    pa_mainloop_api *api() const { return pulse_.pa_threaded_mainloop_get_api(mainloop_); }

    void connect()
    {
        context_ = pulse_.pa_context_new(api(), "Brisavoz");
        // Both callbacks are set before connecting so that no state change is missed. A successful
        // return only means that the attempt has begun; onState learns the outcome.
        pulse_.pa_context_set_state_callback(context_, &Connection::onState, this);
        pulse_.pa_context_set_subscribe_callback(context_, &Connection::onEvent, this);
        if (pulse_.pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            lost();
    }

    void dropContext()
    {
        if (!context_)
            return;
        // Disconnecting changes the state to terminated. With the callback still set, that would
        // enter lost() and arm a new timer in the middle of the teardown.
        pulse_.pa_context_set_state_callback(context_, nullptr, nullptr);
        pulse_.pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pulse_.pa_context_disconnect(context_);
        pulse_.pa_context_unref(context_);
        context_ = nullptr;
    }

    // The context is dropped by the retry, not here: this may run inside
    // its own callback.
    void lost()
    {
        // One failure can arrive twice, from the state callback and from the result of
        // pa_context_connect. A pending timer means it has been dealt with.
        if (retry_)
            return;
        // One line per absence: a server away for a minute is tried about 30 times but logged
        // once, until a ready context clears the flag.
        if (!absenceLogged_) {
            const QString reason = QString::fromUtf8(pulse_.pa_strerror(pulse_.pa_context_errno(context_)));
            Log::write(3, "mainDlg",
                       QStringLiteral("Sound server not reachable (%1), trying again in the background").arg(reason));
            absenceLogged_ = true;
        }
        // No answers will come from this context. A reading_ left true would make each later
        // reread() only set the flag and return.
        reading_ = rereadNeeded_ = false;
        publish({});
        timeval when;
        pulse_.pa_timeval_add(pulse_.pa_gettimeofday(&when), kRetryUsec);
        retry_ = api()->time_new(api(), &when, &Connection::onRetry, this);
    }

    // Starts a reading, or notes that one more is due. Five events during a reading set the same
    // flag, so they cost one further reading, not five.
    void reread()
    {
        if (reading_) {
            rereadNeeded_ = true;
            return;
        }
        reading_ = true;
        // Drops what an abandoned reading may have left, so that devices are not listed twice.
        next_ = {};
        request(pulse_.pa_context_get_server_info(context_, &Connection::onServer, this));
    }

    void request(pa_operation *operation)
    {
        // This gives up only our reference; the request goes on and its callback still comes.
        if (operation)
            pulse_.pa_operation_unref(operation);
        else
            reading_ = false;  // the context is failing; its state says so next
    }

    void finishReading()
    {
        // Cleared before reread() below, which would otherwise take the reading for unfinished and
        // not start.
        reading_ = false;
        publish(next_);
        if (rereadNeeded_) {
            rereadNeeded_ = false;
            reread();
        }
    }

    void publish(const ServerView &view)
    {
        if (view == published_)
            return;
        published_ = view;
        // The watcher is the context object, so Qt discards the call if the watcher is gone first.
        // The defaults are copied into it and stored before the signal, so that slots already find
        // the new ones.
        QMetaObject::invokeMethod(
            &watcher_,
            [watcher = &watcher_, defaults = view.defaults] {
                watcher->defaults_ = defaults;
                emit watcher->devicesChanged();
            },
            Qt::QueuedConnection);
    }

    static void onState(pa_context *context, void *self)
    {
        auto *connection = static_cast<Connection *>(self);
        switch (connection->pulse_.pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            connection->absenceLogged_ = false;
            const auto events = PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER;
            const PulseLibrary &pulse = connection->pulse_;
            const auto mask = pa_subscription_mask_t(events);
            // Subscribing goes before the reading: a device that appears in between then raises an
            // event and causes another reading.
            if (pa_operation *operation = pulse.pa_context_subscribe(context, mask, nullptr, nullptr))
                pulse.pa_operation_unref(operation);
            connection->reread();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            connection->lost();
            break;
        default:
            break;
        }
    }

    // Which device changed does not matter, as the whole view is read again and compared.
    static void onEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *self)
    {
        static_cast<Connection *>(self)->reread();
    }

    static void onRetry(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *self)
    {
        auto *connection = static_cast<Connection *>(self);
        api->time_free(event);
        // Has to be null before connect(): if that fails at once, lost() would see a pending timer
        // and arm no new one, ending the retries.
        connection->retry_ = nullptr;
        connection->dropContext();
        connection->connect();
    }

    static void onServer(pa_context *context, const pa_server_info *info, void *self)
    {
        auto *connection = static_cast<Connection *>(self);
        if (!info) {
            connection->reading_ = false;
            return;
        }
        // The server gives defaults by name; the lists that follow turn them into descriptions by
        // matching these names.
        connection->defaultSink_ = QString::fromUtf8(info->default_sink_name);
        connection->defaultSource_ = QString::fromUtf8(info->default_source_name);
        connection->request(
            connection->pulse_.pa_context_get_sink_info_list(context, &Connection::onSink, self));
    }

    // Called once per sink with end 0, then once more without a sink: positive at the end of the
    // list, negative on an error. Two sinks give 0, 0, 1, and the last call goes on to the
    // sources.
    static void onSink(pa_context *context, const pa_sink_info *info, int end, void *self)
    {
        auto *connection = static_cast<Connection *>(self);
        if (end < 0) {
            connection->reading_ = false;
        } else if (end > 0) {
            connection->request(
                connection->pulse_.pa_context_get_source_info_list(context, &Connection::onSource, self));
        } else {
            const QString description = QString::fromUtf8(info->description);
            connection->next_.sinks << description;
            if (QString::fromUtf8(info->name) == connection->defaultSink_)
                connection->next_.defaults.playback = description;
        }
    }

    static void onSource(pa_context *, const pa_source_info *info, int end, void *self)
    {
        auto *connection = static_cast<Connection *>(self);
        if (end < 0) {
            connection->reading_ = false;
        } else if (end > 0) {
            connection->finishReading();
        } else if (info->monitor_of_sink == PA_INVALID_INDEX) {
            // Monitors do not get this far, so a monitor as the default source leaves the capture
            // default unset.
            const QString description = QString::fromUtf8(info->description);
            connection->next_.sources << description;
            if (QString::fromUtf8(info->name) == connection->defaultSource_)
                connection->next_.defaults.capture = description;
        }
    }

    SoundServerWatcher &watcher_;
    const PulseLibrary &pulse_;
    pa_threaded_mainloop *mainloop_;
    pa_context *context_ = nullptr;
    pa_time_event *retry_ = nullptr;
    bool absenceLogged_ = false;
    bool reading_ = false;
    bool rereadNeeded_ = false;
    QString defaultSink_;
    QString defaultSource_;
    // Filled step by step during a reading, while published_ keeps the last view announced for
    // comparison.
    ServerView next_;
    ServerView published_;
};

// Without libpulse the watcher stays silent, as with a server that never
// answers.
SoundServerWatcher::SoundServerWatcher(QObject *parent) : QObject(parent)
{
    if (const PulseLibrary *pulse = loadedPulse())
        connection_ = std::make_unique<Connection>(*this, *pulse);
}

// Defined here, where Connection is a complete type and can be deleted.
SoundServerWatcher::~SoundServerWatcher() = default;
