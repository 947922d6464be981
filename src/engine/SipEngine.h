#pragma once

#include "engine/CallData.h"
#include "engine/CallInfo.h"
#include "engine/DeviceSelection.h"
#include "engine/OwnPresence.h"
#include "engine/TransportWaker.h"
#include "engine/SoundServerWatcher.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QDeadlineTimer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class EventQueue;
struct AccountConfig;
struct EngineConfig;

// The SIP stack behind the program's own interface: one running stack at a
// time, accounts and calls named by small integers (-1 = none), and
// everything the stack reports turned into events on the EventQueue.
// Call it from the thread it lives in only; the stack runs there too,
// driven by a timer.
class SipEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxCalls = 32;

    struct Transports {
        int udp = -1, tcp = -1, tls = -1;  // bound ports, -1 when absent
    };
    struct AccountInfo {
        bool hasRegistration = false;  // the account registers with a server
        int statusCode = 0;            // of the last registration response
        QString statusText;            // "OK", "In Progress", the response's phrase; empty when it had none
        bool registered = false;
    };

    SipEngine(EventQueue &events, QString libraryFolder, QObject *parent = nullptr);
    ~SipEngine() override;

    // Creates and starts the stack; false leaves nothing behind.
    bool start(const EngineConfig &config);
    // Confirmed calls end after this many seconds; 0 lets them run.
    void setMaximumCallDuration(int seconds);
    void stop();
    bool isRunning() const;

    Transports transports() const;
    QString localAddress() const;

    // Codec ids as "<name>/<clock rate>/<channels>", in the stack's order.
    QStringList codecIds() const;
    // Codecs with priority 0 are off; the others are offered by falling priority.
    void setCodecPriorities(const std::vector<std::pair<QString, int>> &priorities);

    std::vector<AudioDevice> audioDevices() const;
    // Indexes into audioDevices(). A default id stands for the sound server's
    // default device, found by its name in `system`; without one, the
    // library's own choice. Calls move to the new devices.
    void selectAudioDevices(const SelectedDevices &devices, const SoundServerDefaults &system);
    // Lets the library see devices that came or went since it last looked.
    void reloadAudioDevices();
    // The devices in use, by name; empty while the stack is not running.
    QString currentCaptureDevice() const;
    QString currentPlaybackDevice() const;
    QString currentRingDevice() const;

    // Accounts
    int addAccount(const AccountConfig &account, bool makeDefault);
    void removeAccount(int accountId);
    bool isAccountValid(int accountId) const;
    AccountInfo accountInfo(int accountId) const;
    void setOwnPresence(PresenceActivity activity, const QString &note);

    // Calls
    QList<int> calls() const;
    std::optional<CallInfo> callInfo(int callId) const;
    std::shared_ptr<CallData> callData(int callId) const;
    // Places a call from an account to a URI; the record becomes the call's.
    // Returns the call id, or -1 with the failure in status (numbered like
    // the stack status codes: account not found, invalid URI, ...).
    int makeCall(int accountId, const QByteArray &uri, bool hideCallerId, std::shared_ptr<CallData> data,
                 int *status);
    // Incoming call: 180, or 200 to take it.
    bool ring(int callId);
    bool answer(int callId);
    // Ends a call: a final response for an unanswered incoming call, else
    // BYE or CANCEL. A reason text travels in a Reason header.
    bool hangUp(int callId, int statusCode = 0, const QString &reason = {});

private:
    struct Stack;
    friend struct Stack;

    void iterate();
    void keepBusy();

    EventQueue &events_;
    QString libraryFolder_;
    std::unique_ptr<Stack> stack_;
    QTimer iterateTimer_;
    TransportWaker waker_;
    QDeadlineTimer busyUntil_;
    int maximumCallDuration_ = 0;
};
