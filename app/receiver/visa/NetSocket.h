#pragma once
// A small TCP socket over BSD sockets or Winsock. Every blocking call takes a
// deadline and reports how it ended instead of throwing.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvex::net {

// One deadline for one whole operation, however many system calls it takes.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    static Deadline Never() { return Deadline(Clock::time_point::max()); }
    static Deadline AfterMs(int64_t ms) { return Deadline(Clock::now() + std::chrono::milliseconds(ms)); }
    bool IsNever() const { return m_at == Clock::time_point::max(); }
    bool Expired() const { return !IsNever() && Clock::now() >= m_at; }
    // Milliseconds left, rounded up; -1 for never.
    int64_t RemainingMs() const;

private:
    explicit Deadline(Clock::time_point at) : m_at(at) {}
    Clock::time_point m_at;
};

enum class NetStatus { Ok, Timeout, Closed, Refused, NotFound, Error };

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket() { Close(); }
    TcpSocket(TcpSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = kInvalid; }
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    NetStatus Connect(const std::string& host, uint16_t port, Deadline deadline);
    // Sends every byte or reports why not.
    NetStatus SendAll(const void* data, size_t size, Deadline deadline);
    // Waits for at least one byte, then takes what is there (up to `size`).
    NetStatus RecvSome(void* data, size_t size, size_t* received, Deadline deadline);
    // Receives exactly `size` bytes.
    NetStatus RecvAll(void* data, size_t size, Deadline deadline);
    // Bytes can be read without waiting (or the peer has closed).
    bool Readable() const;
    void Close();
    bool IsOpen() const { return m_fd != kInvalid; }

    // Server side: listens on the loopback address (or any address) at
    // `port`, 0 choosing a free port.
    NetStatus Listen(uint16_t port, bool loopbackOnly = true);
    NetStatus Accept(TcpSocket* client, Deadline deadline);
    uint16_t LocalPort() const;
    // Shuts the connection down in both directions, waking a blocked reader.
    void Shutdown();

#ifdef _WIN32
    using Handle = uintptr_t;
    static constexpr Handle kInvalid = ~static_cast<uintptr_t>(0);
#else
    using Handle = int;
    static constexpr Handle kInvalid = -1;
#endif

private:
    // Waits until the socket is readable (or writable); Timeout or Ok.
    NetStatus Wait(bool forWrite, Deadline deadline) const;
    Handle m_fd = kInvalid;
};

}  // namespace tarvex::net
