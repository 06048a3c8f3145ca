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

class SocketServer {
public:
    SocketServer(SimDevice& device, LinkFaults faults) : m_device(device), m_faults(faults) {}
    bool Listen(uint16_t port) { return m_listener.Listen(port) == net::NetStatus::Ok; }
    uint16_t Port() const { return m_listener.LocalPort(); }
    void Start();  // accepts on a background thread

private:
    void Serve(net::TcpSocket client);
    SimDevice& m_device;
    LinkFaults m_faults;
    net::TcpSocket m_listener;
};

class Vxi11Server {
public:
    Vxi11Server(SimDevice& device, LinkFaults faults) : m_device(device), m_faults(faults) {}
    bool Listen(uint16_t port) { return m_listener.Listen(port) == net::NetStatus::Ok; }
    uint16_t Port() const { return m_listener.LocalPort(); }
    void Start();

private:
    void Serve(net::TcpSocket client);
    SimDevice& m_device;
    LinkFaults m_faults;
    net::TcpSocket m_listener;
};

// Best effort: registers the VXI-11 core channel at `port` with the local
// portmapper (replacing an older entry); false when none answers.
bool RegisterWithPortmapper(uint16_t port);
// Removes the entry if it still names `port`.
void UnregisterFromPortmapper(uint16_t port);

}  // namespace tarvex::sim
