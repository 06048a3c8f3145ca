#include "receiver/visa/NetSocket.h"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace tarvex::net {
namespace {

#ifdef _WIN32
struct WinsockInit {
    WinsockInit() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockInit() { WSACleanup(); }
};
void EnsureInit() {
    static WinsockInit init;
}
int LastError() {
    return WSAGetLastError();
}
bool WouldBlock(int e) {
    return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS;
}
bool Interrupted(int) {
    return false;
}
int PollFd(WSAPOLLFD* p, int timeoutMs) {
    return WSAPoll(p, 1, timeoutMs);
}
using PollFdT = WSAPOLLFD;
void CloseHandle(TcpSocket::Handle h) {
    closesocket(static_cast<SOCKET>(h));
}
void SetNonBlocking(TcpSocket::Handle h) {
    u_long on = 1;
    ioctlsocket(static_cast<SOCKET>(h), FIONBIO, &on);
}
constexpr int kSendFlags = 0;
#else
void EnsureInit() {}
int LastError() {
    return errno;
}
bool WouldBlock(int e) {
    // EWOULDBLOCK is EAGAIN on Linux but a value of its own on some systems.
#if EWOULDBLOCK != EAGAIN
    if (e == EWOULDBLOCK) return true;
#endif
    return e == EAGAIN || e == EINPROGRESS;
}
bool Interrupted(int e) {
    return e == EINTR;
}
int PollFd(pollfd* p, int timeoutMs) {
    return ::poll(p, 1, timeoutMs);
}
using PollFdT = pollfd;
void CloseHandle(TcpSocket::Handle h) {
    ::close(h);
}
void SetNonBlocking(TcpSocket::Handle h) {
    ::fcntl(h, F_SETFL, ::fcntl(h, F_GETFL, 0) | O_NONBLOCK);
}
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif
#endif

// poll() takes an int of milliseconds; long waits are done in slices.
int PollSliceMs(const Deadline& deadline) {
    const int64_t left = deadline.RemainingMs();
    if (left < 0 || left > 1000) return 1000;
    return static_cast<int>(left);
}

}  // namespace

int64_t Deadline::RemainingMs() const {
    if (IsNever()) return -1;
    const auto left = m_at - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return std::chrono::ceil<std::chrono::milliseconds>(left).count();
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = kInvalid;
    }
    return *this;
}

void TcpSocket::Close() {
    if (m_fd == kInvalid) return;
    CloseHandle(m_fd);
    m_fd = kInvalid;
}

void TcpSocket::Shutdown() {
    if (m_fd == kInvalid) return;
#ifdef _WIN32
    ::shutdown(static_cast<SOCKET>(m_fd), SD_BOTH);
#else
    ::shutdown(m_fd, SHUT_RDWR);
#endif
}

NetStatus TcpSocket::Wait(bool forWrite, Deadline deadline) const {
    while (true) {
        PollFdT p{};
#ifdef _WIN32
        p.fd = static_cast<SOCKET>(m_fd);
#else
        p.fd = m_fd;
#endif
        p.events = forWrite ? POLLOUT : POLLIN;
        const int timeout = PollSliceMs(deadline);
        const int n = PollFd(&p, timeout);
        if (n > 0) return NetStatus::Ok;  // readiness, hang-up or error: the next call tells which
        if (n < 0 && !Interrupted(LastError())) return NetStatus::Error;
        if (deadline.Expired()) return NetStatus::Timeout;
    }
}

bool TcpSocket::Readable() const {
    if (m_fd == kInvalid) return false;
    PollFdT p{};
#ifdef _WIN32
    p.fd = static_cast<SOCKET>(m_fd);
#else
    p.fd = m_fd;
#endif
    p.events = POLLIN;
    return PollFd(&p, 0) > 0;
}

NetStatus TcpSocket::Connect(const std::string& host, uint16_t port, Deadline deadline) {
    EnsureInit();
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) return NetStatus::NotFound;
    NetStatus result = NetStatus::Refused;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const auto fd = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
#ifdef _WIN32
        if (fd == INVALID_SOCKET) continue;
        m_fd = static_cast<Handle>(fd);
#else
        if (fd < 0) continue;
        m_fd = fd;
#endif
        SetNonBlocking(m_fd);
        int rc = ::connect(fd, ai->ai_addr, static_cast<int>(ai->ai_addrlen));
        if (rc != 0 && WouldBlock(LastError())) {
            if (Wait(true, deadline) == NetStatus::Ok) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
                rc = err == 0 ? 0 : -1;
            } else {
                result = NetStatus::Timeout;
            }
        }
        if (rc == 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
            result = NetStatus::Ok;
            break;
        }
        Close();
        if (deadline.Expired()) break;
    }
    ::freeaddrinfo(list);
    return result;
}

NetStatus TcpSocket::SendAll(const void* data, size_t size, Deadline deadline) {
    if (m_fd == kInvalid) return NetStatus::Closed;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const int chunk = static_cast<int>(size > (1u << 30) ? (1u << 30) : size);
#ifdef _WIN32
        const int n = ::send(static_cast<SOCKET>(m_fd), p, chunk, kSendFlags);
#else
        const ssize_t n = ::send(m_fd, p, static_cast<size_t>(chunk), kSendFlags);
#endif
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        const int e = LastError();
        if (n < 0 && (WouldBlock(e) || Interrupted(e))) {
            const NetStatus w = Wait(true, deadline);
            if (w != NetStatus::Ok) return w;
            continue;
        }
        return NetStatus::Closed;
    }
    return NetStatus::Ok;
}

NetStatus TcpSocket::RecvSome(void* data, size_t size, size_t* received, Deadline deadline) {
    *received = 0;
    if (m_fd == kInvalid) return NetStatus::Closed;
    if (size == 0) return NetStatus::Ok;
    const int chunk = static_cast<int>(size > (1u << 30) ? (1u << 30) : size);
    while (true) {
#ifdef _WIN32
        const int n = ::recv(static_cast<SOCKET>(m_fd), static_cast<char*>(data), chunk, 0);
#else
        const ssize_t n = ::recv(m_fd, data, static_cast<size_t>(chunk), 0);
#endif
        if (n > 0) {
            *received = static_cast<size_t>(n);
            return NetStatus::Ok;
        }
        if (n == 0) return NetStatus::Closed;
        const int e = LastError();
        if (!WouldBlock(e) && !Interrupted(e)) return NetStatus::Closed;
        const NetStatus w = Wait(false, deadline);
        if (w != NetStatus::Ok) return w;
    }
}

NetStatus TcpSocket::RecvAll(void* data, size_t size, Deadline deadline) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        size_t got = 0;
        const NetStatus s = RecvSome(p, size, &got, deadline);
        if (s != NetStatus::Ok) return s;
        p += got;
        size -= got;
    }
    return NetStatus::Ok;
}

NetStatus TcpSocket::Listen(uint16_t port, bool loopbackOnly) {
    EnsureInit();
    Close();
    const auto fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#ifdef _WIN32
    if (fd == INVALID_SOCKET) return NetStatus::Error;
    m_fd = static_cast<Handle>(fd);
#else
    if (fd < 0) return NetStatus::Error;
    m_fd = fd;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        Close();
        return NetStatus::Error;
    }
    SetNonBlocking(m_fd);
    return NetStatus::Ok;
}

NetStatus TcpSocket::Accept(TcpSocket* client, Deadline deadline) {
    while (true) {
        const NetStatus w = Wait(false, deadline);
        if (w != NetStatus::Ok) return w;
#ifdef _WIN32
        const SOCKET fd = ::accept(static_cast<SOCKET>(m_fd), nullptr, nullptr);
        if (fd == INVALID_SOCKET) {
#else
        const int fd = ::accept(m_fd, nullptr, nullptr);
        if (fd < 0) {
#endif
            const int e = LastError();
            if (WouldBlock(e) || Interrupted(e)) continue;
            return NetStatus::Error;
        }
        client->Close();
        client->m_fd = static_cast<Handle>(fd);
        SetNonBlocking(client->m_fd);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        return NetStatus::Ok;
    }
}

uint16_t TcpSocket::LocalPort() const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
#ifdef _WIN32
    if (::getsockname(static_cast<SOCKET>(m_fd), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
#else
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
#endif
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return 0;
}

}  // namespace tarvex::net
