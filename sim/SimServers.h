#pragma once
// The simulator's two endpoints on loopback: a raw SCPI socket and the
// VXI-11 core channel. Each connection is served on a thread of its own.
#include <cstdint>

#include "SimDevice.h"
#include "receiver/visa/NetSocket.h"

namespace tarvex::sim {

// Misbehaviour on request, for the fault tests.
struct LinkFaults {
    bool noReply = false;      // queries get no answer at all
    int replyDelayMs = 0;      // every answer comes this late
    long dropAfterBytes = -1;  // send this much of an answer, then close the connection
};

// A listener that hands every accepted connection to Serve on a thread of its own.
class LinkServer {
public:
    LinkServer(SimDevice& device, LinkFaults faults) : m_device(device), m_faults(faults) {}
    virtual ~LinkServer() = default;
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    bool Listen(uint16_t port) { return m_listener.Listen(port) == net::NetStatus::Ok; }
    uint16_t Port() const { return m_listener.LocalPort(); }
    void Start();  // accepts on a background thread

protected:
    virtual void Serve(net::TcpSocket client) = 0;
    SimDevice& m_device;
    LinkFaults m_faults;

private:
    net::TcpSocket m_listener;
};

class SocketServer : public LinkServer {
public:
    using LinkServer::LinkServer;

private:
    void Serve(net::TcpSocket client) override;
};

class Vxi11Server : public LinkServer {
public:
    using LinkServer::LinkServer;

private:
    void Serve(net::TcpSocket client) override;
};

// Best effort: registers the VXI-11 core channel at `port` with the local
// portmapper (replacing an older entry); false when none answers.
bool RegisterWithPortmapper(uint16_t port);
// Removes the entry if it still names `port`.
void UnregisterFromPortmapper(uint16_t port);

}  // namespace tarvex::sim
