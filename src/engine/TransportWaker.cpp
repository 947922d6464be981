#include "engine/TransportWaker.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

namespace {

// While the stack has not read what woke it, the sockets stay readable:
// look again only after this pause instead of spinning.
constexpr int kRearmMs = 20;

// Inodes of the sockets whose local port is one of `ports`, from a table
// such as /proc/self/net/udp ("sl local_address rem_address st ... inode").
QSet<quint64> socketInodes(const QString &table, const QList<int> &ports)
{
    QSet<quint64> inodes;
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return inodes;
    file.readLine();  // header
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 10)
            continue;
        const QByteArray &local = fields[1];
        const int port = local.mid(local.lastIndexOf(':') + 1).toInt(nullptr, 16);
        if (ports.contains(port))
            inodes.insert(fields[9].toULongLong());
    }
    return inodes;
}

}  // namespace

TransportWaker::TransportWaker(QObject *parent) : QObject(parent) {}

TransportWaker::~TransportWaker() = default;

void TransportWaker::watch(const QList<int> &ports, std::function<void()> wake)
{
    clear();
    wake_ = std::move(wake);
    QSet<quint64> inodes;
    for (const char *table : {"udp", "udp6", "tcp", "tcp6"})
        inodes += socketInodes(QStringLiteral("/proc/self/net/") + QLatin1String(table), ports);

    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(name));
        if (!target.endsWith(u']'))
            continue;
        const quint64 inode = target.section(u'[', 1).chopped(1).toULongLong();
        if (!target.contains(QLatin1String("socket:[")) || !inodes.contains(inode))
            continue;
        auto notifier = std::make_unique<QSocketNotifier>(name.toInt(), QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, &TransportWaker::onReadable);
        notifiers_.push_back(std::move(notifier));
    }
}

void TransportWaker::clear()
{
    notifiers_.clear();
}

void TransportWaker::onReadable()
{
    for (auto &notifier : notifiers_)
        notifier->setEnabled(false);
    if (wake_)
        wake_();
    QTimer::singleShot(kRearmMs, this, [this] {
        for (auto &notifier : notifiers_)
            notifier->setEnabled(true);
    });
}
