#pragma once

#include <QByteArrayList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class EventQueue;
class SipEngine;

// Where the SIP engine comes from. The program links no SIP library: the
// engine is a module (kFileName) that the program loads on a thread of its
// own as soon as it starts, while the window is built on the main thread.
// Programs that link the engine's code directly (tests) have it at once.
class SipEngineModule : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kFileName = "brisavoz-sip.so";

    // What the engine's code hands over as it is loaded or linked: how to
    // make an engine, and the library's one-time work that needs no engine,
    // run on the loading thread.
    struct Provider {
        SipEngine *(*make)(EventQueue &events, const QString &libraryFolder) = nullptr;
        void (*prepare)() = nullptr;
    };

    static SipEngineModule &instance();
    static void provide(const Provider &provider);

    // Loads the first of these files that exists, on a thread of its own; once.
    void loadInBackground(const QByteArrayList &candidates);
    // Loading has ended, or there was nothing to load.
    bool isSettled() const;
    // Runs `done` on the receiver's thread once settled (from the event loop,
    // also when settled already); nothing when the receiver is gone by then.
    void whenSettled(QObject *receiver, std::function<void()> done);
    // A new engine; null when no engine's code came (see loadError()).
    std::unique_ptr<SipEngine> make(EventQueue &events, const QString &libraryFolder) const;
    // Why no engine's code came.
    QString loadError() const;

signals:
    void settled();

private:
    SipEngineModule() = default;
    void load(const QByteArrayList &candidates);

    mutable std::mutex mutex_;
    Provider provider_;
    bool loading_ = false;
    QString loadError_;
};
