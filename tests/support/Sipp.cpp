#include "Sipp.h"

#include "FreePort.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kFatalBindError = 254; // SIPp's exit code -2

// True when some socket is bound to 127.0.0.1:port (or any address:port),
// read from /proc so that the check itself never holds the port.
bool portInUse(quint16 port, bool tcp)
{
    QFile table(tcp ? QStringLiteral("/proc/net/tcp") : QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray suffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    table.readLine(); // column titles
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        // Fields: sl, local address, remote address, state (0A = TCP listen).
        if (fields.size() > 3 && fields[1].endsWith(suffix)
            && (fields[1].startsWith("0100007F") || fields[1].startsWith("00000000"))
            && (!tcp || fields[3] == "0A"))
            return true;
    }
    return false;
}

} // namespace

Sipp::Sipp(const QString &scenario)
    : m_scenario(scenario)
    , m_dir(QDir::tempPath() + QLatin1String("/brisavoz-sipp-XXXXXX"))
{
    m_process.setProgram(QStringLiteral("sipp"));
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // If the test program dies, SIPp goes too.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

Sipp::~Sipp()
{
    stop();
}

void Sipp::setRemotePort(quint16 port)
{
    m_remotePort = port;
}

void Sipp::setLocalPort(quint16 port)
{
    m_localPort = port;
    m_fixedLocalPort = port != 0;
}

void Sipp::setKey(const QString &name, const QString &value)
{
    m_arguments << QStringLiteral("-key") << name << value;
}

void Sipp::setAuth(const QString &user, const QString &password)
{
    m_arguments << QStringLiteral("-au") << user << QStringLiteral("-ap") << password;
}

void Sipp::setCalls(int calls)
{
    m_calls = calls;
}

void Sipp::setTimeout(int seconds)
{
    m_timeout = seconds;
}

void Sipp::setTransport(Transport transport)
{
    m_transport = transport;
}

void Sipp::addArguments(const QStringList &arguments)
{
    m_arguments << arguments;
}

QString Sipp::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_localPort);
}

bool Sipp::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool Sipp::start()
{
    stop();
    if (!m_dir.isValid())
        return false;
    QString scenarioPath = m_scenario;
    if (m_scenario.trimmed().startsWith(QLatin1Char('<'))) {
        scenarioPath = m_dir.filePath(QStringLiteral("scenario.xml"));
        QFile file(scenarioPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(m_scenario.toUtf8()) < 0)
            return false;
    }

    // A port chosen here may be taken before SIPp binds it: SIPp then exits
    // with its bind error, and new ports are tried (the media and control
    // ports even when the SIP port is fixed).
    QStringList fixed{QStringLiteral("-sf"), QFileInfo(scenarioPath).absoluteFilePath()};
    if (m_remotePort != 0)
        fixed << QStringLiteral("127.0.0.1:%1").arg(m_remotePort);
    fixed << QStringLiteral("-m") << QString::number(m_calls)
          << QStringLiteral("-t") << QLatin1String(m_transport == Transport::Tcp ? "t1" : "u1")
          << QStringLiteral("-timeout") << QStringLiteral("%1s").arg(m_timeout)
          << QStringLiteral("-timeout_error") << QStringLiteral("-nostdin")
          << QStringLiteral("-trace_msg") << QStringLiteral("-message_file")
          << m_dir.filePath(QStringLiteral("messages.log"))
          << QStringLiteral("-trace_err") << QStringLiteral("-error_file")
          << m_dir.filePath(QStringLiteral("errors.log"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_process.setArguments(fixed);
        if (startOnce())
            return true;
        if (isRunning() || m_process.exitCode() != kFatalBindError)
            break;
    }
    stop();
    return false;
}

bool Sipp::startOnce()
{
    if (!m_fixedLocalPort)
        m_localPort = freeTcpUdpPort();
    const quint16 media = freePortRange(4); // SIPp binds audio and video ports
    const quint16 control = freeUdpPort();
    if (m_localPort == 0 || media == 0 || control == 0)
        return false;
    // Everything on 127.0.0.1, including the media and the remote-control
    // sockets SIPp always opens (the latter binds 0.0.0.0 by default).
    m_process.setArguments(m_process.arguments()
                           + QStringList{QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                                         QStringLiteral("-p"), QString::number(m_localPort),
                                         QStringLiteral("-mi"), QStringLiteral("127.0.0.1"),
                                         QStringLiteral("-mp"), QString::number(media),
                                         QStringLiteral("-ci"), QStringLiteral("127.0.0.1"),
                                         QStringLiteral("-cp"), QString::number(control),
                                         QStringLiteral("-key"), QStringLiteral("audio_port"),
                                         QString::number(m_audioPort != 0 ? m_audioPort : media)}
                           + m_arguments);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("output.txt")),
                                    QIODevice::Append);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    const bool tcp = m_transport == Transport::Tcp;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (portInUse(m_localPort, tcp))
            return true;
        // A quick client may be done before its port was seen.
        if (m_process.waitForFinished(20))
            return m_process.exitStatus() == QProcess::NormalExit
                   && m_process.exitCode() != kFatalBindError;
    }
    return false;
}

int Sipp::waitForFinished(int ms)
{
    if (isRunning() && !m_process.waitForFinished(ms))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void Sipp::stop()
{
    if (!isRunning())
        return;
    m_process.terminate(); // SIPp writes its logs and screens on SIGTERM
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString Sipp::readFile(const QString &name) const
{
    QFile file(m_dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

QString Sipp::messageLog() const
{
    return readFile(QStringLiteral("messages.log"));
}

QString Sipp::errorLog() const
{
    return readFile(QStringLiteral("errors.log"));
}

QString Sipp::output() const
{
    return readFile(QStringLiteral("output.txt"));
}

QList<QByteArray> Sipp::receivedMessages() const
{
    return messages(true);
}

QList<QByteArray> Sipp::sentMessages() const
{
    return messages(false);
}

// Each entry of the log is a dashed line, "UDP message received [N] bytes :"
// or "UDP message sent (N bytes):", a blank line, then the N bytes.
QList<QByteArray> Sipp::messages(bool received) const
{
    QList<QByteArray> result;
    for (const LoggedMessage &message : loggedMessages(received))
        result << message.text;
    return result;
}

QList<Sipp::LoggedMessage> Sipp::receivedMessagesWithTimes() const
{
    return loggedMessages(true);
}

QList<Sipp::LoggedMessage> Sipp::loggedMessages(bool received) const
{
    // Each entry: a line of dashes with the time, then the header line.
    static const QRegularExpression entry(
        QStringLiteral("^(?:-+ (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\d*\\n)?"
                       "[A-Z]+ message (received|sent) [\\[(](\\d+)(?:\\]| bytes\\)) ?(?:bytes )?:\\n\\n"),
        QRegularExpression::MultilineOption);
    const QString log = messageLog(); // Latin-1: one character per byte
    QList<LoggedMessage> result;
    for (auto it = entry.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int size = match.captured(3).toInt();
        // SIPp may still be writing the last entry: it counts once complete.
        if (log.size() - match.capturedEnd() < size)
            continue;
        if ((match.captured(2) == QLatin1String("received")) == received)
            result.append({QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                           log.mid(match.capturedEnd(), size).toLatin1()});
    }
    return result;
}

int sipStatusCode(const QByteArray &message)
{
    if (!message.startsWith("SIP/2.0 "))
        return 0;
    return message.mid(8, 3).toInt();
}

QByteArray sipMethod(const QByteArray &message)
{
    if (message.startsWith("SIP/"))
        return {};
    return message.left(message.indexOf(' '));
}

QList<QByteArray> sipHeaders(const QByteArray &message, const QByteArray &name)
{
    QList<QByteArray> values;
    const int end = message.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = message.left(end < 0 ? message.size() : end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            values << line.mid(colon + 1).trimmed();
    }
    return values;
}

QByteArray sipHeader(const QByteArray &message, const QByteArray &name)
{
    const QList<QByteArray> values = sipHeaders(message, name);
    return values.isEmpty() ? QByteArray() : values.first();
}

QByteArray sipBody(const QByteArray &message)
{
    const int end = message.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : message.mid(end + 4);
}
