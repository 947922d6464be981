#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// Wakes the engine when something arrives on one of the SIP stack's own
// listening sockets, so that an idle phone, which drives its stack only
// rarely, still handles an incoming request at once. The sockets are found
// by their local ports among this process's open files.
class TransportWaker : public QObject {
    Q_OBJECT
public:
    explicit TransportWaker(QObject *parent = nullptr);
    ~TransportWaker() override;

    // Watches the sockets bound to these ports (UDP and TCP); wake() runs on
    // this object's thread. Replaces what was watched before.
    void watch(const QList<int> &ports, std::function<void()> wake);
    void clear();
    int watchedSockets() const { return int(notifiers_.size()); }

private:
    void onReadable();

    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
    std::function<void()> wake_;
};
