/*
 * Posting appends an event under the mutex and leaves at most one wake-up pending for the object's
 * own thread, where deliver() drains the deque from the front. Holds are markers in that same
 * deque, and an unreleased one at the front ends the drain. Releasing a hold schedules a new
 * drain.
 */
#include "engine/EventQueue.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type kDeliverEvent = QEvent::Type(QEvent::registerEventType());
}

EventQueue::EventQueue(QObject *parent) : QObject(parent) {}

void EventQueue::setHandler(Handler handler)
{
    handler_ = std::move(handler);
}

void EventQueue::post(EngineEvent event)
{
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(event), 0, false});
    scheduleDelivery();
}

EventQueue::HoldId EventQueue::hold()
{
    std::lock_guard lock(mutex_);
    const HoldId id = nextHold_++;
    // Holds 1 and 2 taken in turn give 2, 1, events: releasing 1 lets nothing through until 2 is
    // released too.
    entries_.push_front({{}, id, false});
    return id;
}

void EventQueue::release(HoldId hold)
{
    std::lock_guard lock(mutex_);
    for (Entry &entry : entries_) {
        if (entry.hold == hold)
            entry.released = true;
    }
    scheduleDelivery();
}

void EventQueue::scheduleDelivery()
{
    if (deliveryScheduled_)
        return;
    deliveryScheduled_ = true;
    QCoreApplication::postEvent(this, new QEvent(kDeliverEvent));
}

void EventQueue::customEvent(QEvent *event)
{
    if (event->type() == kDeliverEvent)
        deliver();
}

void EventQueue::deliver()
{
    {
        std::lock_guard lock(mutex_);
        // Cleared before draining, so an entry posted after the loop's last look still gets its
        // own wake-up.
        deliveryScheduled_ = false;
    }
    // Events are handled one at a time, never from within a handler.
    if (delivering_)
        return;
    delivering_ = true;
    for (;;) {
        EngineEvent event;
        {
            std::lock_guard lock(mutex_);
            while (!entries_.empty() && entries_.front().hold != 0 && entries_.front().released)
                entries_.pop_front();
            if (entries_.empty() || entries_.front().hold != 0)
                break;
            event = std::move(entries_.front().event);
            entries_.pop_front();
        }
        // Runs without the non-recursive mutex, so a handler can post, hold or release without
        // deadlock.
        if (handler_)
            handler_(event);
    }
    delivering_ = false;
}
