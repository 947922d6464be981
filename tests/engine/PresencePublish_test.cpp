// The user's own presence as a presence server sees it: SIPp plays registrar
// and presence server, and reads the PIDF bodies of the PUBLISH requests.

#include "engine/EngineController.h"

#include "settings/SettingsFixture.h"
#include "support/FreePort.h"
#include "support/Sipp.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QXmlStreamReader>

namespace {

// What a PIDF body says: the rich-presence activity and the note.
struct Pidf {
    QString activity;
    QString note;
    bool operator==(const Pidf &) const = default;
};

Pidf readPidf(const QByteArray &body)
{
    Pidf pidf;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"activities" && xml.readNextStartElement())
            pidf.activity = xml.name().toString();
        else if (xml.name() == u"note")
            pidf.note = xml.readElementText();
    }
    return pidf;
}

class PresencePublishTest : public testing::Test, protected SettingsFixture {
protected:
    QTemporaryDir home;
    AppSettings settings;
    Sipp server{QStringLiteral(TEST_DATA_DIR "/sipp/uas_register_publish.xml")};
    std::unique_ptr<EngineController> controller;

    void SetUp() override
    {
        // The library must leave the user's own folders alone.
        qputenv("HOME", home.path().toUtf8());
        settings = load();
        settings.sourcePort = freeTcpUdpPort();
        server.setCalls(1000);
        ASSERT_TRUE(server.start());

        settings.accountId = 1;
        settings.account.server = server.address();
        settings.account.domain = QStringLiteral("127.0.0.1");
        settings.account.username = QStringLiteral("alice");
        settings.account.publish = true;
    }

    void startEngine()
    {
        controller = std::make_unique<EngineController>(settings, [] { return qint64(0); });
        ASSERT_TRUE(controller->start());
        controller->registerActiveAccount();
    }

    // The body of the last PUBLISH the server got.
    std::optional<Pidf> lastPublished() const
    {
        const QList<QByteArray> messages = server.receivedMessages();
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            if (sipMethod(*it) == "PUBLISH")
                return readPidf(sipBody(*it));
        }
        return std::nullopt;
    }

    testing::AssertionResult publishes(const QString &activity, const QString &note)
    {
        if (QTest::qWaitFor([&] { return lastPublished() == Pidf{activity, note}; }, 10000)) {
            // The library holds back a change made before it has read the
            // answer to the last PUBLISH, for seconds: let the answer arrive.
            QTest::qWait(200);
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "no PUBLISH with activity " << activity.toStdString() << " and note "
                                           << note.toStdString() << ":\n" << server.messageLog().toStdString();
    }
};

TEST_F(PresencePublishTest, OnlineAwayBusyAndBackReachThePresenceServer)
{
    startEngine();
    EXPECT_TRUE(publishes(QStringLiteral("unknown"), QStringLiteral("Idle")));

    controller->setOwnPresence(false, false);
    EXPECT_TRUE(publishes(QStringLiteral("away"), QStringLiteral("Away")));

    settings.DND = true;
    settings.denyIncoming = QStringLiteral("button");
    controller->setOwnPresence(true, false);
    EXPECT_TRUE(publishes(QStringLiteral("busy"), QStringLiteral("Busy")));

    settings.DND = false;
    controller->setOwnPresence(true, false);
    EXPECT_TRUE(publishes(QStringLiteral("unknown"), QStringLiteral("Idle")));
}

}  // namespace
