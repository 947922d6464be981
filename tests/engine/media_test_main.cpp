/*
 * Runs the media tests against a sound server of their own with two null sinks and one null
 * source. A global environment starts the daemon before the first test, exports its client
 * settings into the process environment and destroys it after the last test. In between, tests
 * reach it through the two free functions.
 */
#include "engine/MediaSoundServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>

namespace {

// Null until SetUp and again after TearDown, so the functions that dereference it are valid only
// in between.
std::unique_ptr<PulseAudioServer> server;

// The library looks for the sound server once per process: the daemon must
// be up before any test makes a core, and stay up until the last one is gone.
class SoundServerEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        server = std::make_unique<PulseAudioServer>();
        ASSERT_TRUE(server->start()) << server->log().toStdString();
        ASSERT_TRUE(server->addNullSink(QStringLiteral("Main"), QStringLiteral("Main Speaker"))
                    && server->addNullSink(QStringLiteral("Ring"), QStringLiteral("Ring Speaker"))
                    && server->addNullSource(QStringLiteral("Mic"), QStringLiteral("Microphone"))
                    && server->setDefaultSink(QStringLiteral("Main")) && server->setDefaultSource(QStringLiteral("Mic")))
            << server->log().toStdString();
        const QProcessEnvironment environment = server->clientEnvironment();
        for (const QString &name : environment.keys())
            qputenv(name.toUtf8().constData(), environment.value(name).toUtf8());
    }

    void TearDown() override { server.reset(); }
};

}  // namespace

PulseAudioServer &mediaSoundServer()
{
    return *server;
}

QStringList sinksPlayedOn()
{
    QString streams, sinks;
    server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &streams);
    server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, &sinks);
    // The short listings are tab-separated: a sink line starts with its index and name, while
    // field 1 of a sink-input line is the index of the sink it plays on. With sink 1 named Ring, a
    // stream line starting 5, 1 yields Ring.
    QHash<QString, QString> names;
    for (const QString &line : sinks.split(u'\n', Qt::SkipEmptyParts))
        names.insert(line.section(u'\t', 0, 0), line.section(u'\t', 1, 1));
    QStringList used;
    // An index missing from the table gives an empty string, and two streams on one sink list it
    // twice.
    for (const QString &line : streams.split(u'\n', Qt::SkipEmptyParts))
        used << names.value(line.section(u'\t', 1, 1));
    return used;
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // GoogleTest takes ownership of the environment, so it is not deleted here.
    testing::AddGlobalTestEnvironment(new SoundServerEnvironment);
    return RUN_ALL_TESTS();
}
