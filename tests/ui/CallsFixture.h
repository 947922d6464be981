/*
 * Builds the real call handling, from engine to popups, around temporary settings and lets SIPp
 * processes call it or be called by it. A test changes the settings after SetUp() has loaded them,
 * then calls start(), or build() and later engine->start(). Engine and windows work on the test's
 * own thread, so waiting has to run the event loop, as finish() and expectHistory() do. Signals of
 * the call manager are collected in two lists for the tests to read.
 */
#pragma once

// The call handling with its real windows and engine, talking to SIPp peers
// on 127.0.0.1. The windows stay on the offscreen platform.

#include "calls/CallManager.h"
#include "contacts/CallHistory.h"
#include "contacts/CallHistoryEntry.h"
#include "contacts/ContactLookup.h"
#include "conversation/MessagesDlg.h"
#include "engine/EngineController.h"
#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/Sipp.h"
#include "ui/Dialer.h"
#include "ui/MainCallWindows.h"
#include "ui/RinginPopups.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <memory>

// Inline because several test files include this header. The build supplies TEST_DATA_DIR as a
// string literal, which is joined with the folder name at compile time.
inline QString sippScenario(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/sipp/") + QString::fromLatin1(name);
}

class CallsFixture : public testing::Test, protected SettingsFixture {
protected:
    QTemporaryDir home;
    AppSettings settings;
    NoContacts contacts;
    QWidget mainWindow;
    std::unique_ptr<EngineController> engine;
    std::unique_ptr<CallHistory> history;
    std::unique_ptr<CallManager> calls;
    std::unique_ptr<MessagesDlg> messages;
    std::unique_ptr<Dialer> dialer;
    std::unique_ptr<RinginPopups> popups;
    std::unique_ptr<MainCallWindows> windows;
    // This list and the next collect texts from build() on. SetUp() does not empty them, so they
    // grow across the rounds of a test that sets up repeatedly.
    QStringList errors;
    QList<std::pair<QString, int>> statuses;

    void SetUp() override
    {
        // Files written below HOME go to the temporary directory and are removed together with the
        // fixture.
        qputenv("HOME", home.path().toUtf8());
        settings = load();
        // The engine's SIP port, picked anew for each setup; caller() sends its calls to it.
        settings.sourcePort = freeTcpUdpPort();
        settings.audioCodecs = QStringLiteral("PCMU/8000/1 PCMA/8000/1");
        settings.enableLocalAccount = true;
    }

    void TearDown() override
    {
        // Users go before what they use: popups, dialer and message window refer to the call
        // manager, and the call manager refers to the engine. The window bundle outlives the call
        // manager, which was given a plain pointer to it.
        popups.reset();
        dialer.reset();
        messages.reset();
        calls.reset();
        windows.reset();
        engine.reset();
    }

    // Starts the engine and the windows with the settings as the test left them.
    void start()
    {
        build();
        // A failed ASSERT leaves this function but not the test that called it; the test goes on
        // and is reported as failed.
        ASSERT_TRUE(engine->start());
    }

    // The engine, not yet started, and the windows.
    void build()
    {
        engine = std::make_unique<EngineController>(settings, [] { return qint64(0); });
        history = std::make_unique<CallHistory>(settings.file());
        history->load();
        calls = std::make_unique<CallManager>(settings, *engine, *history, contacts, false,
                                              QStringLiteral(BRISAVOZ_SOUNDS_DIR "/"));
        messages = std::make_unique<MessagesDlg>(settings, *calls, contacts, false);
        dialer = std::make_unique<Dialer>(settings, *calls);
        popups = std::make_unique<RinginPopups>(settings, *calls, contacts, mainWindow);
        // The bundle takes plain pointers, so the three windows must exist first; the call manager
        // gets to know them through setWindows().
        windows = std::make_unique<MainCallWindows>(messages.get(), dialer.get(), popups.get(), nullptr);
        calls->setWindows(windows.get());
        QObject::connect(calls.get(), &CallManager::errorMessage, [this](const QString &text) { errors << text; });
        QObject::connect(calls.get(), &CallManager::statusText,
                         [this](const QString &text, int icon) { statuses.append({text, icon}); });
        QObject::connect(popups.get(), &RinginPopups::declined, calls.get(), &CallManager::rememberHandledCall);
        QObject::connect(popups.get(), &RinginPopups::ringSoundStopRequested, calls.get(), &CallManager::stopSound);
    }

    // SIPp's exit code, while the engine (on this thread) keeps working.
    static int finish(Sipp &sipp, int ms = 15000)
    {
        // Blocking in waitForFinished() from the start would stop the engine, and SIPp would wait
        // in vain for its replies. A timeout gives -1, so a test expecting 0 fails.
        if (!QTest::qWaitFor([&] { return !sipp.isRunning(); }, ms))
            return -1;
        return sipp.waitForFinished(100);
    }

    // The status codes of the responses SIPp received, in order.
    static QList<int> responses(const Sipp &sipp)
    {
        QList<int> codes;
        for (const QByteArray &message : sipp.receivedMessages()) {
            // A message without a status code, such as a BYE request, gives 0 and is left out.
            // Repeated responses stay in the list.
            if (const int code = sipStatusCode(message))
                codes << code;
        }
        return codes;
    }

    static QByteArray firstResponse(const Sipp &sipp, int code)
    {
        for (const QByteArray &message : sipp.receivedMessages()) {
            if (sipStatusCode(message) == code)
                return message;
        }
        // An empty result means that no response with this code came, which the tests check with
        // isEmpty().
        return {};
    }

    // A caller that rings this program as `caller`; extra: one header line.
    std::unique_ptr<Sipp> caller(const QString &name, const QString &extra = QStringLiteral("X-Test: 1"),
                                 const QStringList &arguments = {})
    {
        // The process is returned unstarted, and the test decides when the call begins. The
        // arguments handed in follow the called user, alice.
        auto sipp = std::make_unique<Sipp>(sippScenario("uac_invite_policy.xml"));
        sipp->setRemotePort(quint16(settings.sourcePort));
        sipp->setKey(QStringLiteral("caller"), name);
        sipp->setKey(QStringLiteral("extra"), extra);
        sipp->addArguments(QStringList{QStringLiteral("-s"), QStringLiteral("alice")} + arguments);
        return sipp;
    }

    int historyRows() const { return int(history->rows().size()); }

    // The one history row, once the call has ended and its info is set.
    void expectHistory(int type, const QString &number, const QString &info)
    {
        // The row count is tested first, so the text of row 0 is read when there is such a row. A
        // second row keeps the condition false and ends in the timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return historyRows() == 1 && !history->text(0, CallHistory::Info).isEmpty(); },
                                    5000))
            << historyRows() << " " << (historyRows() ? history->text(0, CallHistory::Info).toStdString() : "");
        EXPECT_EQ(history->rows().front().entry.type, type);
        EXPECT_EQ(history->rows().front().entry.number, number);
        EXPECT_EQ(history->text(0, CallHistory::Info), info);
    }
};
