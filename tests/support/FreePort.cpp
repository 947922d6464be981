/*
 * Finds ports by binding a throwaway socket on the loopback address and reading back its number.
 * The public functions build on probe(), where port 0 lets the kernel choose and a result of 0
 * means failure; they return 0 as well when they find nothing.
 */
#include "FreePort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binds a socket of `type` to 127.0.0.1:port (0: any) and returns the bound
// port, or 0 when the port is taken. The socket is closed again.
quint16 probe(int type, quint16 port)
{
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    quint16 bound = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(fd);
    return bound;
}

} // namespace

quint16 freeUdpPort()
{
    return probe(SOCK_DGRAM, 0);
}

quint16 freeTcpUdpPort()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint16 port = probe(SOCK_DGRAM, 0);
        // UDP and TCP number their ports separately, so the number found for UDP has to be tried
        // for TCP too.
        if (port != 0 && probe(SOCK_STREAM, port) == port)
            return port;
    }
    return 0;
}

quint16 freePortRange(int count)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Clearing the lowest bit rounds down to even, so 40001 becomes 40000, which the loop
        // below still has to probe. A failed probe gives 0 and is dropped by the lower limit.
        const int first = probe(SOCK_DGRAM, 0) & ~1;
        if (first < 1024 || first + count > 65536)
            continue;
        bool allFree = true;
        for (int port = first; allFree && port < first + count; ++port)
            allFree = probe(SOCK_DGRAM, quint16(port)) == port;
        if (allFree)
            return quint16(first);
    }
    return 0;
}
