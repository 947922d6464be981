#pragma once

#include "engine/EngineEvent.h"

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Engine events on their way to the main window: posted from any thread,
// handled on the thread this object lives in, one at a time, in posting order.
//
// A hold keeps every event not yet handled waiting, without blocking anyone,
// until it is released: a step that must finish before later events may be
// seen (one that waits for an event command, for example) holds the queue
// instead of blocking the engine or the window. A hold taken while another
// is in force is in force from then on as well, so a step may hand over from
// one hold to the next without letting anything through.
class EventQueue : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const EngineEvent &)>;
    using HoldId = quint64;

    explicit EventQueue(QObject *parent = nullptr);

    void setHandler(Handler handler);
    void post(EngineEvent event);
    HoldId hold();
    void release(HoldId hold);

protected:
    void customEvent(QEvent *event) override;

private:
    struct Entry {
        EngineEvent event;
        HoldId hold = 0;   // non-zero: a hold marker, not an event
        bool released = false;
    };

    void scheduleDelivery();  // with mutex_ held
    void deliver();

    std::mutex mutex_;
    std::deque<Entry> entries_;
    HoldId nextHold_ = 1;
    bool deliveryScheduled_ = false;
    bool delivering_ = false;
    Handler handler_;
};
