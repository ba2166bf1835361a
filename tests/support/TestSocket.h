#pragma once
// The few socket calls the test servers make, on BSD sockets and on Winsock.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

using TestSocket = SOCKET;
inline constexpr TestSocket kNoSocket = INVALID_SOCKET;
inline constexpr int kSendFlags = 0;

inline void StartSockets() {
    struct Library {
        Library() {
            WSADATA wsa;
            WSAStartup(MAKEWORD(2, 2), &wsa);
        }
        ~Library() { WSACleanup(); }
    };
    static Library library;
}
inline void CloseSocket(TestSocket s) { closesocket(s); }
// Windows binds a port in TIME_WAIT anyway; its SO_REUSEADDR would let two servers share one.
inline void AllowRebind(TestSocket) {}
inline int PollReadable(TestSocket s, int ms) {
    WSAPOLLFD p{s, POLLRDNORM, 0};
    return WSAPoll(&p, 1, ms);
}
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using TestSocket = int;
inline constexpr TestSocket kNoSocket = -1;
inline constexpr int kSendFlags = MSG_NOSIGNAL;

inline void StartSockets() {}
inline void CloseSocket(TestSocket s) { ::close(s); }
// A fixed port stays bindable while the last run's connections linger in TIME_WAIT.
inline void AllowRebind(TestSocket s) {
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
}
inline int PollReadable(TestSocket s, int ms) {
    pollfd p{s, POLLIN, 0};
    return ::poll(&p, 1, ms);
}
#endif

// A loopback port on which nothing listens.
inline int ClosedLoopbackPort() {
    StartSockets();
    TestSocket s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    CloseSocket(s);
    return ntohs(addr.sin_port);
}
