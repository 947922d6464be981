/*
 * Filters SIP datagrams on their way out of the socket. The recvfrom() defined here wraps the next
 * definition of that name, and on a registered socket it tests what was read, discards a harmful
 * datagram and reads again. The registered sockets sit in a small array of atomics, where -1 marks
 * a free slot, so a read takes no lock.
 */
#include "engine/DatagramScreen.h"

#include "app/Log.h"
#include "engine/NextDefinition.h"

#include <QHostAddress>

#include <array>
#include <atomic>
#include <cerrno>

#include <sys/socket.h>

namespace {

// One UDP socket per address family and a spare.
std::array<std::atomic<int>, 4> screened{-1, -1, -1, -1};

// Relaxed order is enough because the number itself is all that is read. A descriptor of -1 would
// match a free slot, but a failed read returns before this test.
bool isScreened(int socket)
{
    for (const std::atomic<int> &slot : screened) {
        if (slot.load(std::memory_order_relaxed) == socket)
            return true;
    }
    return false;
}

// A carriage return is cut only at the end, which turns the "\r" left of a CRLF blank line into an
// empty line.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.chop(1);
    return text;
}

// "c" is the compact form SIP allows for Content-Type.
bool isContentType(QByteArrayView name)
{
    name = trimmed(name);
    return name.compare("Content-Type", Qt::CaseInsensitive) == 0 || name.compare("c", Qt::CaseInsensitive) == 0;
}

bool isMultipart(QByteArrayView value)
{
    const QByteArrayView kind("multipart/");
    value = trimmed(value);
    // The size is tested first because first() must not be asked for more bytes than there are.
    return value.size() >= kind.size() && value.first(kind.size()).compare(kind, Qt::CaseInsensitive) == 0;
}

using RecvFrom = ssize_t (*)(int, void *, size_t, int, sockaddr *, socklen_t *);

}  // namespace

bool DatagramScreen::isHarmful(QByteArrayView datagram)
{
    // Header lines run up to the first empty line.
    qsizetype start = datagram.indexOf('\n') + 1;  // past the start line
    // A missing newline gives -1 + 1 = 0, so a start of 0 ends the loop, here and after an
    // unterminated last line.
    while (start > 0 && start < datagram.size()) {
        const qsizetype newline = datagram.indexOf('\n', start);
        const QByteArrayView line = datagram.sliced(start, (newline < 0 ? datagram.size() : newline) - start);
        if (trimmed(line).isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && isContentType(line.first(colon)) && isMultipart(line.sliced(colon + 1)))
            return true;
        start = newline + 1;
    }
    return false;
}

void DatagramScreen::screen(int socket)
{
    for (std::atomic<int> &slot : screened) {
        // Set anew for each slot, because a failed exchange overwrites it with the slot's current
        // value.
        int empty = -1;
        if (slot.load() == socket || slot.compare_exchange_strong(empty, socket))
            return;
    }
    Log::write(1, "transport", QStringLiteral("No room to screen socket %1").arg(socket));
}

void DatagramScreen::clear()
{
    for (std::atomic<int> &slot : screened)
        slot.store(-1);
}

extern "C" ssize_t recvfrom(int socket, void *buffer, size_t length, int flags, sockaddr *from, socklen_t *fromLength)
{
    static const auto next = nextDefinition<RecvFrom>("recvfrom");
    // Ends with a datagram to hand over or with the result of a failed read, such as EAGAIN once
    // the dropped datagram was the last one queued.
    for (;;) {
        // The call overwrites the length with the sender address's size, so the caller's room is
        // kept for the next read.
        const socklen_t room = fromLength ? *fromLength : 0;
        const ssize_t size = next(socket, buffer, length, flags, from, fromLength);
        // A peeked datagram stays in the queue, so dropping it here would read the same one
        // forever.
        if (size <= 0 || (flags & MSG_PEEK) || !isScreened(socket)
            || !DatagramScreen::isHarmful(QByteArrayView(static_cast<const char *>(buffer), size)))
            return size;
        Log::write(2, "transport",
                   QStringLiteral("Dropped a SIP message with a multipart body from %1: the SIP stack cannot read it")
                       .arg(from ? QHostAddress(from).toString() : QString()));
        if (fromLength)
            *fromLength = room;
        flags |= MSG_DONTWAIT;  // what was asked for is gone: never block for the next one
    }
}
