/*
 * Runs an Xvfb process for as long as the object lives and asks the xwininfo tool what is on its
 * screen. start() has to succeed before windowShown(), because it stores the display name that
 * xwininfo() passes to the tool. The destructor ends the server.
 */
#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        // Xvfb gets five seconds to end by itself before it is killed; the wait below then
        // collects the killed process.
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }
}

bool VirtualDisplay::start()
{
    // The server writes the display number it chose to the given descriptor
    // once it takes clients.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted(5000))
        return false;
    // One limit for the whole loop: each wait gets just the time still left.
    const QDeadlineTimer deadline(10000);
    QByteArray output;
    // Output may arrive in pieces, so reading goes on until the newline: "9" and then "9\n" give
    // ":99".
    while (!output.contains('\n')) {
        if (deadline.hasExpired() || !m_server.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        output += m_server.readAllStandardOutput();
    }
    m_name = u':' + QString::fromLatin1(output.trimmed());
    return true;
}

QString VirtualDisplay::xwininfo(const QStringList &arguments) const
{
    QProcess tool;
    tool.start(QStringLiteral("xwininfo"), QStringList{QStringLiteral("-display"), m_name} + arguments);
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

bool VirtualDisplay::windowShown(const QString &title) const
{
    // Lines of the tree read: 0x1234 "Title": ("name" "Class") ...
    const QRegularExpression window(QStringLiteral("^\\s*(0x[0-9a-f]+) \"") + QRegularExpression::escape(title)
                                        + QStringLiteral("\":"),
                                    QRegularExpression::MultilineOption);
    const QString tree = xwininfo({QStringLiteral("-root"), QStringLiteral("-tree")});
    for (auto match = window.globalMatch(tree); match.hasNext();) {
        // Several windows can bear the title, mapped or not; one viewable window is enough.
        const QString id = match.next().captured(1);
        if (xwininfo({QStringLiteral("-id"), id}).contains(QStringLiteral("Map State: IsViewable")))
            return true;
    }
    return false;
}
