// A soak: the registered program takes and places short calls through
// Kamailio, 1,000 by default (half incoming, answered automatically and ended
// by the caller after 300 ms; half outgoing, answered by the peer, put on
// hold and ended by the phone after a second), then reports what is left over: calls seen
// by the peers, threads, descriptors, files and resident memory against the
// start. Run by hand (about 20 minutes): build/bench/soak_bench [calls]

#include "support/FreePort.h"
#include "support/RegisteredPhone.h"
#include "support/Sipp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <cstdio>

namespace {

QString scenario(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/sipp/") + QString::fromLatin1(name);
}

struct Snapshot {
    qint64 rssKiB;
    int threads;
    int files;
    QStringList folder;
};

Snapshot snapshot(const RegisteredPhone &phone)
{
    return {phone.residentKiB(), phone.threads(), phone.openFiles(), phone.files()};
}

// Bob registers at the server from port, and answers there afterwards.
bool registerBob(RegisteredPhone &phone, quint16 port)
{
    Sipp registration(scenario("uac_register_auth.xml"));
    registration.setLocalPort(port);
    registration.setRemotePort(phone.server().port());
    registration.setKey(QStringLiteral("user"), QStringLiteral("bob"));
    registration.setKey(QStringLiteral("domain"), phone.server().domain());
    registration.setAuth(QStringLiteral("bob"), QString::fromLatin1(RegisteredPhone::kBobPassword));
    return registration.start() && registration.waitForFinished(15000) == 0;
}

// Incoming calls, one at a time, one every 700 ms: the phone answers by
// itself only while it has no other call, and the last one takes a moment
// to go after its BYE. The number answered.
int incomingCalls(RegisteredPhone &phone, int count)
{
    Sipp callers(scenario("uac_call.xml"));
    callers.setRemotePort(phone.server().port());
    callers.addArguments({QStringLiteral("-s"), QStringLiteral("alice"), QStringLiteral("-d"), QStringLiteral("300"),
                          QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-r"), QStringLiteral("1"),
                          QStringLiteral("-rp"), QStringLiteral("700")});
    callers.setCalls(count);
    callers.setTimeout(count * 5);
    if (!callers.start())
        return 0;
    if (!QTest::qWaitFor([&] { return !callers.isRunning(); }, count * 5000))
        std::fprintf(stderr, "the callers did not finish\n");
    callers.waitForFinished(1000);
    int answered = 0;
    for (const QByteArray &message : callers.receivedMessages())
        answered += sipStatusCode(message) == 200 && message.contains(" INVITE\r\n");
    if (answered < count)
        std::fprintf(stderr, "%s\n", qPrintable(callers.errorLog().right(3000)));
    return answered;
}

// Outgoing calls, one after the other, each placed and then held by a
// second start.
int outgoingCalls(RegisteredPhone &phone, quint16 bobPort, int count)
{
    Sipp bob(scenario("uas_answer_reinvites.xml"));
    bob.setLocalPort(bobPort);
    bob.setCalls(count);
    bob.setTimeout(count * 5);
    if (!bob.start())
        return 0;
    // Paced by the clock: the phone ends each call after a second.
    for (int call = 0; call < count; ++call) {
        phone.relay({QStringLiteral("sip:bob@example.test")});
        QTest::qWait(500);
        phone.relay({QStringLiteral("rivo:hold")});
        QTest::qWait(1100);
    }
    if (!QTest::qWaitFor([&] { return !bob.isRunning(); }, 15000))
        std::fprintf(stderr, "bob did not get every call\n");
    bob.waitForFinished(1000);
    // The library may repeat a BYE: calls count once, by their Call-ID.
    QSet<QByteArray> ended, held;
    for (const QByteArray &message : bob.receivedMessages()) {
        if (sipMethod(message) == "BYE")
            ended.insert(sipHeader(message, "Call-ID"));
        else if (sipMethod(message) == "INVITE" && sipBody(message).contains("a=sendonly"))
            held.insert(sipHeader(message, "Call-ID"));
    }
    std::printf("outgoing calls held: %lld\n", qlonglong(held.size()));
    return int(ended.size());
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    RegisteredPhone phone(QStringLiteral(BRISAVOZ_PROGRAM));
    // Calls answer themselves and last at most a second.
    if (!phone.start(QStringLiteral("AA=1\r\nautoHangUpTime=1\r\n"))) {
        std::fprintf(stderr, "the phone did not register\n");
        return 1;
    }
    const quint16 bobPort = freeTcpUdpPort();
    if (!registerBob(phone, bobPort))
        return 1;
    // One call each way first: the sound devices stay open after the first.
    incomingCalls(phone, 1);
    outgoingCalls(phone, bobPort, 1);
    QTest::qWait(2000);
    const Snapshot before = snapshot(phone);

    QElapsedTimer clock;
    clock.start();
    const int incoming = incomingCalls(phone, calls / 2);
    // Bob's registration lasts minutes, fewer than the incoming half takes.
    if (!registerBob(phone, bobPort))
        std::fprintf(stderr, "bob did not register again\n");
    const int outgoing = outgoingCalls(phone, bobPort, calls - calls / 2);
    const double minutes = double(clock.elapsed()) / 60000.0;
    // Long enough for the engine to turn idle and hand freed memory back.
    QTest::qWait(40000);
    const Snapshot after = snapshot(phone);

    std::printf("calls: %d incoming answered and ended by the caller, %d outgoing answered and ended by the "
                "phone, of %d, in %.1f minutes\n", incoming, outgoing, calls, minutes);
    std::printf("phone running: %s, registrations: %d\n", phone.isRunning() ? "yes" : "no", phone.registrations());
    std::printf("threads: %d before, %d after; descriptors: %d before, %d after\n", before.threads, after.threads,
                before.files, after.files);
    std::printf("files in the folder: %s before, %s after\n", qPrintable(before.folder.join(u' ')),
                qPrintable(after.folder.join(u' ')));
    std::printf("RSS: %lld KiB before, %lld KiB after (%+lld KiB)\n", before.rssKiB, after.rssKiB,
                after.rssKiB - before.rssKiB);
    return phone.isRunning() && incoming + outgoing == calls ? 0 : 1;
}
