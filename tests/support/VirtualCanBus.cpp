/*
 * Builds a virtualcan bus URL on a loopback TCP port the kernel reported as free, and aborts the
 * test when no port can be had.
 */
#include "VirtualCanBus.h"

#include <QtGlobal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

QString VirtualCanBus::freshName()
{
    // The kernel picks a free port for a socket bound to port 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname reads back the port the kernel chose, since binding to port 0 leaves
    // address.sin_port at 0.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!bound)
        qFatal("VirtualCanBus: no free TCP port");
    // ntohs turns the port from network byte order into the number printed in the URL.
    return QStringLiteral("virtualcan:tcp://127.0.0.1:%1/can0").arg(ntohs(address.sin_port));
}
