#pragma once

#include <QByteArray>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A UDP socket on 127.0.0.1 that only a SIP stack would read: nobody in the
// test reads it through Qt, so what arrives waits there as it would for the
// stack.
struct StackUdpSocket {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    quint16 port = 0;

    StackUdpSocket()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~StackUdpSocket() { ::close(fd); }
    StackUdpSocket(const StackUdpSocket &) = delete;
    StackUdpSocket &operator=(const StackUdpSocket &) = delete;

    // The next datagram, read as the stack reads it; empty when none waits.
    QByteArray next() const
    {
        QByteArray datagram(65536, Qt::Uninitialized);
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t size = ::recvfrom(fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr *>(&from), &fromLength);
        return size < 0 ? QByteArray() : datagram.left(size);
    }
};
