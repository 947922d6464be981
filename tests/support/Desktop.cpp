/*
 * Brings up a private X server with a window manager and steers programs on it through
 * command-line X11 tools. Queries and input go through run(), which starts one short-lived tool
 * per call on this display; the answers are parsed from the tool's text or, for capture(), from
 * its pixel dump. start() has to succeed first, since it sets the m_display that run() passes on.
 * Window ids travel between the methods as the strings xdotool prints, and activate() compares
 * them as text.
 */
#include "Desktop.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kStartMs = 20000;
constexpr int kToolMs = 10000;
// Keys and drag steps are spaced so that the program sees each one.
constexpr int kKeyDelayMs = 40;

// Covers a test that crashes or is killed, when no destructor runs: the kernel then sends the
// child SIGTERM. The modifier runs in the child between fork and exec, so it may make only
// async-signal-safe calls, and it must be set before the process starts.
void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks with SIGTERM and turns to SIGKILL after 5 s. A process that is not running is left alone,
// so start() and the destructor can call this at any stage.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Case matters in the match: "Width:" does not hit the "Border width:" of xwininfo. Without a
// match the result is 0, so a failed tool ends up as an empty rectangle in clientGeometry().
int numberAfter(const QByteArray &text, const char *label)
{
    const QRegularExpression pattern(QRegularExpression::escape(QLatin1StringView(label))
                                     + QStringLiteral(R"(\s*(-?\d+))"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(text));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

quint32 bigEndianAt(const QByteArray &bytes, int field)
{
    return qFromBigEndian<quint32>(bytes.constData() + 4 * field);
}

// A window dump of xwd: a header of big-endian 32-bit fields, the colour
// map, then the pixels line by line.
QImage imageFromXwd(const QByteArray &dump)
{
    // The values are field positions, not byte offsets: Width is field 4 and starts at byte 16.
    // FieldCount is 20, so a dump needs at least 80 bytes; the empty result of a failed run()
    // stops at that check and gives a null image.
    enum Field { HeaderSize, Version, Format, Depth, Width, Height, XOffset, ByteOrder, BitmapUnit, BitOrder,
                 BitmapPad, BitsPerPixel, BytesPerLine, VisualClass, RedMask, GreenMask, BlueMask, BitsPerRgb,
                 ColormapEntries, Colours, FieldCount };
    if (dump.size() < 4 * FieldCount)
        return {};
    const quint32 headerSize = bigEndianAt(dump, HeaderSize);
    const int width = int(bigEndianAt(dump, Width));
    const int height = int(bigEndianAt(dump, Height));
    const int bytesPerLine = int(bigEndianAt(dump, BytesPerLine));
    const bool littleEndian = bigEndianAt(dump, ByteOrder) == 0;
    if (bigEndianAt(dump, Version) != 7 || bigEndianAt(dump, BitsPerPixel) != 32)
        return {};
    // The header size is read from the dump because the window's name follows the fixed fields
    // inside it. A colour map entry takes 12 bytes, so a header of 100 bytes and 256 colours put
    // the first pixel at 100 + 3072 = 3172.
    const qsizetype pixels = qsizetype(headerSize) + 12 * qsizetype(bigEndianAt(dump, Colours));
    if (dump.size() < pixels + qsizetype(bytesPerLine) * height)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const char *line = dump.constData() + pixels + qsizetype(y) * bytesPerLine;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 value = littleEndian ? qFromLittleEndian<quint32>(line + 4 * x)
                                               : qFromBigEndian<quint32>(line + 4 * x);
            // The top byte of a 24-bit pixel carries no colour, so it is set to opaque: 0x00336699
            // becomes 0xff336699 and compares equal to an ordinary QRgb.
            out[x] = 0xff000000u | (value & 0xffffffu);
        }
    }
    return image;
}

}  // namespace

Desktop::~Desktop()
{
    // The window manager is a client of the server, so it goes first, while its connection still
    // stands.
    stopProcess(m_windowManager);
    stopProcess(m_server);
}

// Xvfb or openbox now and then fail to come up when several desktops start at
// once on a busy machine; a fresh attempt then succeeds.
bool Desktop::start()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce())
            return true;
        // A QProcess that is still running refuses to start again, so both are stopped before the
        // next attempt. Clearing the display keeps the number of a stopped server from being
        // handed out after the last failure.
        stopProcess(m_windowManager);
        stopProcess(m_server);
        m_display.clear();
    }
    return false;
}

bool Desktop::startOnce()
{
    // Xvfb picks a free display itself and writes its number once it listens.
    endWithParent(m_server);
    m_server.setStandardInputFile(QProcess::nullDevice());
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted())
        return false;
    const QDeadlineTimer deadline(kStartMs);
    QByteArray number;
    // The number can arrive in pieces, so the newline marks its end: "9" followed by "9\n" has to
    // give ":99", not ":9". The wait inside also fails when the server exits early.
    while (!number.endsWith('\n') && !deadline.hasExpired()) {
        if (!m_server.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        number += m_server.readAllStandardOutput();
    }
    if (number.trimmed().isEmpty())
        return false;
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    endWithParent(m_windowManager);
    m_windowManager.setProcessEnvironment(environment());
    m_windowManager.setStandardInputFile(QProcess::nullDevice());
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted())
        return false;
    // A window manager announces itself on the root window, then lists what
    // it supports there; a program started in between would not see it
    // report window frames.
    return QTest::qWaitFor(
        [this] {
            // The printed text decides here, because run() succeeds for a missing property too.
            return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                       .contains("window id")
                   && run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")})
                          .contains("_NET_FRAME_EXTENTS");
        },
        kStartMs);
}

QProcessEnvironment Desktop::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A program that looks at this variable could otherwise open its window in the session the
    // test was started from.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QByteArray Desktop::run(const QString &tool, const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(tool, arguments);
    // The wait is also false when the tool could not be started. A tool that hangs is killed and
    // waited for here, before its QProcess is destroyed.
    if (!process.waitForFinished(kToolMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    const QByteArray output = process.readAllStandardOutput();
    // Tools that print nothing still succeeded.
    return output.isEmpty() ? QByteArray("\n") : output;
}

bool Desktop::xdotool(const QStringList &arguments) const
{
    return !run(QStringLiteral("xdotool"), arguments).isEmpty();
}

QStringList Desktop::windows(qint64 pid, const QString &titlePattern) const
{
    // With --all a window must match both the pid and the name; xdotool's default accepts either
    // one. A failed search gives an empty list.
    const QByteArray found =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                        QString::number(pid), QStringLiteral("--name"), titlePattern});
    // Only top-level windows: the window manager marks them with WM_STATE.
    QStringList topLevel;
    for (const QString &window : QString::fromLatin1(found).split(u'\n', Qt::SkipEmptyParts)) {
        if (run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
                .contains("window state"))
            topLevel << window;
    }
    return topLevel;
}

QString Desktop::waitForWindow(qint64 pid, const QString &titlePattern, int ms) const
{
    QStringList found;
    const bool one = QTest::qWaitFor(
        [&] {
            // The last poll's result stays in found, so the id returned is the one that met the
            // condition. Two matching windows keep it waiting just as none would.
            found = windows(pid, titlePattern);
            return found.size() == 1;
        },
        ms);
    if (one)
        return found.first();
    // What the process shows instead, for the failure's report.
    const QByteArray all = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                           QStringLiteral("--pid"), QString::number(pid),
                                                           QStringLiteral("--name"), QStringLiteral(".*")});
    for (const QString &window : QString::fromLatin1(all).split(u'\n', Qt::SkipEmptyParts))
        qWarning().noquote() << "window" << window << title(window) << clientGeometry(window)
                             << run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
                                    .simplified();
    return {};
}

bool Desktop::waitForNoWindow(qint64 pid, const QString &titlePattern, int ms) const
{
    return QTest::qWaitFor([&] { return windows(pid, titlePattern).isEmpty(); }, ms);
}

QString Desktop::title(const QString &window) const
{
    return QString::fromUtf8(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window})).trimmed();
}

QRect Desktop::clientGeometry(const QString &window) const
{
    const QByteArray info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    return QRect(numberAfter(info, "Absolute upper-left X:"), numberAfter(info, "Absolute upper-left Y:"),
                 numberAfter(info, "Width:"), numberAfter(info, "Height:"));
}

QMargins Desktop::frameExtents(const QString &window) const
{
    const QString extents = QString::fromLatin1(
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")}));
    // A reply such as "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 4" gives QMargins(1, 20, 1, 4),
    // because QMargins takes left, top, right, bottom. Without a "=" the section is empty, the
    // split yields a single part and the margins come back as zeros.
    const QStringList values = extents.section(u'=', 1).split(u',');
    if (values.size() != 4)
        return {};
    // left, right, top, bottom
    return QMargins(values[0].trimmed().toInt(), values[2].trimmed().toInt(), values[1].trimmed().toInt(),
                    values[3].trimmed().toInt());
}

QImage Desktop::capture(const QString &window) const
{
    return imageFromXwd(run(QStringLiteral("xwd"), {QStringLiteral("-silent"), QStringLiteral("-id"), window}));
}

bool Desktop::activate(const QString &window) const
{
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window})
           && QTest::qWaitFor(
               [&] {
                   return QString::fromLatin1(run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}))
                              .trimmed()
                          == window;
               },
               5000);
}

bool Desktop::type(const QString &text) const
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(kKeyDelayMs), text});
}

bool Desktop::key(const QString &keys) const
{
    // Each part between spaces is a press of its own, so "Down Return" is two in a row while
    // "ctrl+q" stays one chord.
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(kKeyDelayMs)}
                   + keys.split(u' ', Qt::SkipEmptyParts));
}

bool Desktop::dragTitleBar(const QString &window, QPoint frameTopLeft) const
{
    const QRect client = clientGeometry(window);
    const QMargins frame = frameExtents(window);
    if (client.isEmpty() || frame.top() <= 0)
        return false;
    // Grab the middle of the title bar, clear of its buttons and icon.
    const QPoint grab(client.center().x(), client.top() - frame.top() / 2);
    // For a 400x300 client at (100, 120) with a frame of 1 at the left and 20 at the top, grab is
    // (299, 110) and the frame's corner (99, 100), so the offset is (200, 10). A target of (50,
    // 60) then means a drop at (250, 70).
    const QPoint offset = grab - (client.topLeft() - QPoint(frame.left(), frame.top()));
    const QPoint drop = frameTopLeft + offset;
    auto moveTo = [this](QPoint at) {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    };
    if (!moveTo(grab) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
        QTest::qWait(kKeyDelayMs);
        // Multiplying before dividing makes the last step land exactly on drop. For a distance of
        // 45, dividing first would round 4.5 up to 5 and end 50 away.
        moveTo(grab + (drop - grab) * step / kSteps);
    }
    QTest::qWait(kKeyDelayMs);
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}
