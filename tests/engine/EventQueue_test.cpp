/*
 * Checks the queue that carries engine events from any thread to a handler on the thread that
 * turns the event loop. Each test posts events whose message is a running number, lets the loop
 * run and looks at which were handled. The cases cover order across threads, overlapping holds, a
 * handler that itself turns the loop, and how long events keep their call record alive.
 */
#include "engine/EventQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <thread>

namespace {

EngineEvent numbered(int n)
{
    EngineEvent event;
    event.message = n;
    return event;
}

class EventQueueTest : public testing::Test {
protected:
    EventQueue queue;
    QList<int> handled;

    void SetUp() override
    {
        queue.setHandler([this](const EngineEvent &event) { handled << event.message; });
    }
};

TEST_F(EventQueueTest, EventsFromOtherThreadsArriveInPostingOrder)
{
    std::thread poster([this] {
        for (int n = 0; n < 500; ++n)
            queue.post(numbered(n));
    });
    poster.join();
    EXPECT_TRUE(handled.isEmpty());  // nothing runs on the posting thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 500; }, 2000));
    QList<int> expected;
    for (int n = 0; n < 500; ++n)
        expected << n;
    EXPECT_EQ(handled, expected);
}

// A handler's hold keeps back what is queued behind its event and what comes
// later; a second hold taken before the first is released keeps them back too.
TEST_F(EventQueueTest, HoldKeepsEveryWaitingEventBackWithoutBlocking)
{
    EventQueue::HoldId first = 0;
    queue.setHandler([&](const EngineEvent &event) {
        handled << event.message;
        if (event.message == 1)
            first = queue.hold();
    });
    queue.post(numbered(1));
    queue.post(numbered(2));
    // Relies on hold() giving an id other than 0. The hold is taken while event 1 is being
    // handled, which keeps 2 back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first != 0; }, 1000));
    queue.post(numbered(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, QList<int>{1});

    // Taken before the first hold ends, so at no moment are 2 and 3 free to go.
    const EventQueue::HoldId second = queue.hold();
    queue.release(first);
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, QList<int>{1});

    queue.release(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 3; }, 1000));
    EXPECT_EQ(handled, (QList<int>{1, 2, 3}));
}

TEST_F(EventQueueTest, HandlerRunningAnEventLoopDoesNotLetLaterEventsOvertake)
{
    queue.setHandler([this](const EngineEvent &event) {
        handled << event.message;
        if (event.message == 1) {
            // A modal dialog in a handler turns the event loop.
            queue.post(numbered(3));
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
            handled << -1;
        }
    });
    queue.post(numbered(1));
    queue.post(numbered(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 4; }, 1000));
    // -1 marks the end of the handler for 1: had 2 or 3 got in through the inner loop, they would
    // stand before it.
    EXPECT_EQ(handled, (QList<int>{1, -1, 2, 3}));
}

TEST_F(EventQueueTest, RecordLivesUntilItsLastEventIsHandled)
{
    auto record = std::make_shared<CallData>(3);
    std::weak_ptr<CallData> watch = record;
    EngineEvent early = numbered(1);
    early.callData = record;
    EngineEvent ended = numbered(2);
    // The move gives up the test's own reference, and a weak_ptr does not own, so only the two
    // events keep the record alive.
    ended.callData = std::move(record);
    queue.post(std::move(early));
    queue.post(std::move(ended));
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 2; }, 1000));
    EXPECT_TRUE(watch.expired());
}

}  // namespace
