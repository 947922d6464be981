/*
 * Drives a kamailio child process as a SIP server for tests. config() fills the placeholders of
 * the routing script with the port, domain, switches and users; startOnce() writes the result to
 * the temporary folder, launches the process and probes it with answersOptions() until both
 * transports reply. start() repeats that when the process exits early, and stop() ends the whole
 * process group. Users and switches are read only while the script is written, so a change made
 * later needs another start(). In the script, a REGISTER that passes authentication saves the
 * contact by which later calls to that user are relayed.
 */
#include "Kamailio.h"

#include "FreePort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// @PORT@, @DOMAIN@, @DEFINES@ and @PASSWORDS@ are filled in by config().
const char kConfig[] = R"cfg(#!KAMAILIO
@DEFINES@
#!define REALM "@DOMAIN@"

debug=2
log_stderror=yes
children=2
tcp_children=2
auto_aliases=no
dns=no
rev_dns=no
dns_try_ipv6=no
use_dns_cache=off
listen=udp:127.0.0.1:@PORT@
listen=tcp:127.0.0.1:@PORT@
alias="@DOMAIN@"

loadmodule "kex.so"
loadmodule "corex.so"
loadmodule "tm.so"
loadmodule "tmx.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "xlog.so"
loadmodule "sanity.so"
loadmodule "auth.so"
loadmodule "nathelper.so"

# Contacts live in memory only; they go with the process.
modparam("usrloc", "db_mode", 0)
modparam("rr", "append_fromtag", 1)
# TCP clients are reached back over their own connection.
modparam("nathelper", "received_avp", "$avp(RECEIVED)")
modparam("registrar", "received_avp", "$avp(RECEIVED)")

request_route {
    xlog("L_INFO", "$rm $ru from $si:$sp/$pr\n");
    if (!mf_process_maxfwd_header("10")) {
        sl_send_reply("483", "Too Many Hops");
        exit;
    }
    if (!sanity_check()) {
        exit;
    }
    if (proto != UDP && is_method("INVITE|SUBSCRIBE|REFER|NOTIFY|UPDATE")) {
        add_contact_alias();
    }

    if (has_totag()) {
        if (loose_route()) {
            handle_ruri_alias();
            route(RELAY);
        }
        if (is_method("ACK")) {
            if (t_check_trans()) {
                route(RELAY);
            }
            exit;
        }
        sl_send_reply("404", "Not Here");
        exit;
    }
    if (is_method("CANCEL")) {
        if (t_check_trans()) {
            route(RELAY);
        }
        exit;
    }
    if (!is_method("ACK")) {
        t_check_trans();
    }
    remove_hf("Route");
    if (is_method("INVITE|SUBSCRIBE|REFER")) {
        record_route();
    }

    if (is_method("REGISTER")) {
        route(AUTH);
        if (proto != UDP) {
            fix_nated_register();
        }
        # Logged before the reply, so a test that got the reply finds it.
        xlog("L_INFO", "registering $tu at $ct\n");
        if (!save("location")) {
            sl_reply_error();
        }
        exit;
    }
#!ifdef AUTH_CALLS
    if (!is_method("ACK") && from_uri == myself) {
        route(AUTH);
    }
#!endif
    if ($rU == $null) {
        if (is_method("OPTIONS")) {
            sl_send_reply("200", "OK");
        } else {
            sl_send_reply("484", "Address Incomplete");
        }
        exit;
    }
    if (is_method("PUBLISH")) {
        $var(expires) = 3600;
        if (is_present_hf("Expires")) {
            $var(expires) = $(hdr(Expires){s.int});
        }
        append_to_reply("SIP-ETag: $(ci{s.md5})$Ts\r\nExpires: $var(expires)\r\n");
        sl_send_reply("200", "OK");
        exit;
    }
    if (is_method("SUBSCRIBE") && $hdr(Event) =~ "message-summary") {
        sl_send_reply("489", "Bad Event");
        exit;
    }
    if (!lookup("location")) {
        $var(user) = $rU;
        route(PASSWORD);
        if ($var(password) != "") {
            sl_send_reply("480", "Temporarily Unavailable");
        } else {
            sl_send_reply("404", "Not Found");
        }
        exit;
    }
    route(RELAY);
}

route[RELAY] {
    if (!t_relay()) {
        sl_reply_error();
    }
    exit;
}

# Returns when the request carries good credentials; answers it otherwise.
route[AUTH] {
    if (!is_present_hf("Authorization") && !is_present_hf("Proxy-Authorization")) {
        auth_challenge(REALM, "1");
        exit;
    }
    $var(user) = $au;
    route(PASSWORD);
    if ($var(password) != "" && pv_auth_check(REALM, "$var(password)", "0", "0")) {
        consume_credentials();
        return 1;
    }
    $var(rc) = $rc;
#!ifdef FORBID_WRONG_PASSWORD
    # A stale or reused nonce still gets a new challenge.
    if ($var(rc) != -4 && $var(rc) != -6) {
        xlog("L_INFO", "forbidden $rm from $au\n");
        sl_send_reply("403", "Forbidden");
        exit;
    }
#!endif
    xlog("L_INFO", "challenge $rm from $au ($var(rc))\n");
    auth_challenge(REALM, "1");
    exit;
}

# Sets $var(password) for $var(user), "" for an unknown user.
route[PASSWORD] {
    $var(password) = "";
@PASSWORDS@}

onreply_route {
    if (proto != UDP && is_present_hf("Contact")) {
        add_contact_alias();
    }
}
)cfg";

// A Kamailio string literal.
QString quoted(QString text)
{
    // Backslashes go first: in the other order, the backslash put before each quote would be
    // doubled as well. So a"b\c becomes "a\"b\\c".
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// True when a 200 answers an OPTIONS sent over UDP or TCP (`type`) to
// 127.0.0.1:port within 200 ms.
bool answersOptions(quint16 port, int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel pick a free port, and getsockname() writes it back into `address`, so
    // that the Via can name the port where the reply is awaited. The same struct then serves as
    // the target, which is why localPort has to be read before the port is overwritten.
    bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0
              && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    const quint16 localPort = ntohs(address.sin_port);
    address.sin_port = htons(port);
    ok = ok && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (ok) {
        // The request URI has no user part, so the script answers 200 itself, without a lookup or
        // credentials. %1 and %3 occur more than once; a single arg() fills every place of its
        // number.
        const QByteArray request = QStringLiteral(
            "OPTIONS sip:127.0.0.1:%1 SIP/2.0\r\n"
            "Via: SIP/2.0/%2 127.0.0.1:%3;branch=z9hG4bK-ready-%4\r\n"
            "Max-Forwards: 70\r\n"
            "From: <sip:ready@127.0.0.1>;tag=ready\r\n"
            "To: <sip:127.0.0.1:%1>\r\n"
            "Call-ID: ready-%3@127.0.0.1\r\n"
            "CSeq: 1 OPTIONS\r\n"
            "Content-Length: 0\r\n\r\n")
            .arg(port)
            .arg(QLatin1String(type == SOCK_STREAM ? "TCP" : "UDP"))
            .arg(localPort)
            .arg(::getpid())
            .toLatin1();
        // MSG_NOSIGNAL turns a connection closed by the other side into a failed send(); otherwise
        // SIGPIPE could end the test program.
        ok = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL)
             == request.size();
    }
    if (ok) {
        pollfd readable{fd, POLLIN, 0};
        char reply[2048];
        // "SIP/2.0 200 " is 12 bytes long, so the length is checked before the comparison. On UDP
        // a closed port also ends here early: the socket is connected, so the refusal makes poll()
        // return and recv() fail.
        ok = ::poll(&readable, 1, 200) == 1
             && ::recv(fd, reply, sizeof reply, 0) > 12
             && QByteArray(reply, 12) == "SIP/2.0 200 ";
    }
    ::close(fd);
    return ok;
}

} // namespace

Kamailio::Kamailio(const QString &domain)
    : m_domain(domain)
    , m_dir(QDir::tempPath() + QLatin1String("/brisavoz-kamailio-XXXXXX"))
{
    m_process.setProgram(QStringLiteral("kamailio"));
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setStandardInputFile(QProcess::nullDevice());
    // Kamailio logs to stderr, so the channels are merged to bring that text into the file that
    // startOnce() sets as standard output.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so that stop() can reach every worker; and if the
    // test program dies, Kamailio (which stops its own workers) goes too.
    m_process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}

Kamailio::~Kamailio()
{
    stop();
}

void Kamailio::addUser(const QString &user, const QString &password)
{
    // The script takes an empty $var(password) as the sign of an unknown user, so a user with an
    // empty password could not log in and would get 404 instead of 480.
    Q_ASSERT(!password.isEmpty());
    m_users.append({user, password});
}

// Like setForbidWrongPassword(), this only decides whether a #!define is written, so it has no
// effect on a server that is already running.
void Kamailio::setAuthenticateCalls(bool on)
{
    m_authenticateCalls = on;
}

void Kamailio::setForbidWrongPassword(bool on)
{
    m_forbidWrongPassword = on;
}

QString Kamailio::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString Kamailio::configPath() const
{
    return m_dir.filePath(QStringLiteral("kamailio.cfg"));
}

QString Kamailio::log() const
{
    // Read from disk at each call, so the log is still there after stop(). It is empty when there
    // is no file yet.
    QFile file(m_dir.filePath(QStringLiteral("kamailio.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool Kamailio::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

QString Kamailio::config() const
{
    QString defines;
    if (m_authenticateCalls)
        defines += QLatin1String("#!define AUTH_CALLS\n");
    if (m_forbidWrongPassword)
        defines += QLatin1String("#!define FORBID_WRONG_PASSWORD\n");
    QString passwords;
    // User bob with password s3 adds the line: if ($var(user) == "bob") { $var(password) = "s3";
    // }. The lines run in order, so when a user was added twice, the last password counts.
    for (const auto &[user, password] : m_users)
        passwords += QStringLiteral("    if ($var(user) == %1) { $var(password) = %2; }\n")
                         .arg(quoted(user), quoted(password));
    // The passwords go in last, so a user name or password that happens to contain @PORT@ or
    // @DOMAIN@ stays as it was given. Each password line ends with a newline, which puts the
    // closing brace of the route on a line of its own.
    return QString::fromLatin1(kConfig)
        .replace(QLatin1String("@DEFINES@"), defines)
        .replace(QLatin1String("@DOMAIN@"), m_domain)
        .replace(QLatin1String("@PORT@"), QString::number(m_port))
        .replace(QLatin1String("@PASSWORDS@"), passwords);
}

bool Kamailio::start()
{
    // A second start() replaces the running server, and the new one may get another port.
    stop();
    // The domain is pasted into the script as it is.
    if (!m_dir.isValid()
        || !QRegularExpression(QStringLiteral("^[A-Za-z0-9.-]+$")).match(m_domain).hasMatch())
        return false;
    // The free port may be taken again before Kamailio binds it: then it
    // exits at once, and another port is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // An attempt that ended with no process running is repeated, whatever the cause, so a
        // missing kamailio program is tried three times too.
        if (startOnce())
            return true;
        // A process that is still there did not exit over a taken port, it just never became
        // ready. Another port would not help and could cost another 10 s.
        if (isRunning())
            break;
    }
    stop();
    return false;
}

bool Kamailio::startOnce()
{
    m_port = freeTcpUdpPort();
    QFile file(configPath());
    if (m_port == 0 || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(config().toUtf8()) < 0)
        return false;
    // Closing flushes the buffered text; without it Kamailio could read an empty or partial
    // script.
    file.close();

    // -DD keeps the main process in the foreground, -E logs to stderr; the
    // runtime folder (-Y) is ours, so two servers never share one.
    m_process.setArguments({QStringLiteral("-f"), configPath(),
                            QStringLiteral("-DD"), QStringLiteral("-E"),
                            QStringLiteral("-m"), QStringLiteral("64"),
                            QStringLiteral("-M"), QStringLiteral("8"),
                            QStringLiteral("-Y"), m_dir.path(),
                            QStringLiteral("-w"), m_dir.path()});
    // Appending keeps the output of earlier attempts and runs, so log() can show why a first
    // attempt failed. A test that restarts the server finds the old lines as well.
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("kamailio.log")),
                                    QIODevice::Append);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;

    // UDP answers as soon as its workers run; TCP only once the main process
    // has started the rest. Stopping it before then can leave workers behind.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // UDP is asked first, and TCP only once UDP has answered. Each probe waits at most 200 ms
        // for its reply, so the deadline can be overrun by a part of one round.
        if (answersOptions(m_port, SOCK_DGRAM) && answersOptions(m_port, SOCK_STREAM))
            return true;
        // This is both the pause between probes and the check for an early exit, which ends the
        // wait at once.
        if (m_process.waitForFinished(50))
            return false;
    }
    // The process is left running here on purpose: start() tells by it that a retry is pointless,
    // and then stops it.
    return false;
}

void Kamailio::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The child made itself the leader of its group, so its pid is also the group's id. It has to
    // be read before terminate(): processId() is 0 once the process has ended, and a kill() with 0
    // would hit the test program's own group.
    const pid_t group = pid_t(m_process.processId());
    m_process.terminate();
    // SIGTERM gives the main process 5 s to end its workers in order; after that the group is
    // killed, and the second wait collects the main process.
    if (!m_process.waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        m_process.waitForFinished(2000);
    }
    // Workers that outlived a killed main process go as well.
    ::kill(-group, SIGKILL);
}
