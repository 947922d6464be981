/*
 * Checks over D-Bus that the program can be found as an MPRIS media player and that a media key
 * ends in the right call action. Separate connections to a test bus play the program and the
 * desktop, on one thread, so a reply can arrive only while the event loop runs. callPlayer() sends
 * a method call and keeps the loop going until the answer comes; press() uses it for the key
 * methods.
 */
#include "devices/MprisPlayer.h"

#include "settings/SettingsFixture.h"
#include "support/MessageBus.h"
#include "ui/CmainDlg.h"
#include "ui/FakeCallOperations.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusPendingCall>
#include <QTest>

namespace {

// A call without waiting in a blocking call: the player answers on this thread.
QDBusMessage callPlayer(QDBusConnection &desktop, const QString &service, const QString &interface,
                        const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/mpris/MediaPlayer2"), interface, method);
    message.setArguments(arguments);
    QDBusPendingCall call = desktop.asyncCall(message);
    // qWaitFor() runs the event loop, in which the player handles the call. After five seconds
    // without an answer the result is a default message, which is neither a reply nor an error, so
    // press() reports failure.
    if (!QTest::qWaitFor([&] { return call.isFinished(); }, 5000))
        return {};
    return call.reply();
}

// Calls a method the way the desktop does when a media key is pressed.
bool press(QDBusConnection &desktop, const QString &service, const QString &method)
{
    // An error reply counts as a failed press, just like a timeout.
    return callPlayer(desktop, service, QStringLiteral("org.mpris.MediaPlayer2.Player"), method).type()
           == QDBusMessage::ReplyMessage;
}

TEST(MprisPlayerTest, PlayerIsFoundUnderItsNameAndASecondOneUnderItsInstance)
{
    MessageBus bus;
    QDBusConnection first = bus.connect(QStringLiteral("first"));
    QDBusConnection second = bus.connect(QStringLiteral("second"));
    ASSERT_TRUE(first.isConnected());
    // The order matters: the first player takes the plain name, and the second, finding it in use
    // on the same bus, gets one with an instance suffix.
    MprisPlayer player(first);
    MprisPlayer other(second);
    EXPECT_EQ(player.serviceName(), QStringLiteral("org.mpris.MediaPlayer2.brisavoz"));
    EXPECT_TRUE(other.serviceName().startsWith(QStringLiteral("org.mpris.MediaPlayer2.brisavoz.instance")));

    QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
    const QDBusMessage reply =
        callPlayer(desktop, player.serviceName(), QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("Get"), {QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")});
    // Get wraps the property in a D-Bus variant, hence the unpacking. With no arguments in the
    // reply, value(0) is an invalid QVariant, so a failed call shows up as an empty string.
    EXPECT_EQ(reply.arguments().value(0).value<QDBusVariant>().variant().toString(), QStringLiteral("Brisavoz"));
}

// The three inputs are whether the popup takes the key, whether the dialer's button can be pressed
// and which call is selected, with -1 for none. The last two fields are what has to come of it.
struct KeyCase {
    const char *what;
    const char *method;
    bool popupTakesIt;
    bool dialerCallButton;  // shown and enabled
    int selectedCall;
    QStringList requests;
    int dialerPresses;
};

void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.what; }

class MediaKeyTest : public testing::TestWithParam<KeyCase>, protected SettingsFixture {};

TEST_P(MediaKeyTest, KeyReachesTheCallItMeans)
{
    MessageBus bus;
    AppSettings settings = load();
    CmainDlg window(settings, {false, true});
    FakeCallOperations operations;
    operations.selectedCall = GetParam().selectedCall;
    window.setCallOperations(&operations);
    int dialerPresses = 0;
    // The return value tells the window whether the dialer took the key. On false the key may go
    // on to the selected call.
    window.setDialerCallButton([&] {
        if (GetParam().dialerCallButton)
            ++dialerPresses;
        return GetParam().dialerCallButton;
    });
    window.setIncomingPopupMediaKeys([&](MediaKey) { return GetParam().popupTakesIt; });
    // Listening starts once the operations and both handlers are set, so no key can arrive before
    // there is something to take it.
    window.listenToMediaKeys(bus.connect(QStringLiteral("phone")));

    QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
    ASSERT_TRUE(press(desktop, QStringLiteral("org.mpris.MediaPlayer2.brisavoz"), QString::fromLatin1(GetParam().method)));
    EXPECT_EQ(operations.requests, GetParam().requests);
    EXPECT_EQ(dialerPresses, GetParam().dialerPresses);
}

// The popup goes first: in its case a ready dialer and call 4 are both left alone. Play then
// prefers the dialer's button over hold, while Pause and Stop pass the dialer by.
INSTANTIATE_TEST_SUITE_P(
    Keys, MediaKeyTest,
    testing::Values(
        KeyCase{"PopupAnswersOrDeclinesFirst", "PlayPause", true, true, 4, {}, 0},
        KeyCase{"StopEndsTheSelectedCall", "Stop", false, true, 4, {QStringLiteral("hangUpCallAndConference 4")}, 0},
        KeyCase{"StopWithoutCallDoesNothing", "Stop", false, false, -1, {}, 0},
        KeyCase{"PlayPressesTheDialersCallButton", "Play", false, true, 4, {}, 1},
        KeyCase{"PlayPauseHoldsWhenTheDialerCannotCall", "PlayPause", false, false, 4,
                {QStringLiteral("toggleHold 4")}, 0},
        KeyCase{"PauseAlwaysHolds", "Pause", false, true, 4, {QStringLiteral("toggleHold 4")}, 0}),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.what); });

}  // namespace
