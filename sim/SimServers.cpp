#include "SimServers.h"

#include <algorithm>
#include <map>
#include <thread>

#include "receiver/visa/OncRpc.h"
#include "receiver/visa/Vxi11.h"

namespace tarvex::sim {
namespace {

using Clock = std::chrono::steady_clock;
using net::Deadline;
using net::NetStatus;

// Waits up to this long for a reply that is not there, whatever the client asks.
constexpr int64_t kLongestWaitMs = 120000;

}  // namespace

// ---- raw socket ---------------------------------------------------------

void SocketServer::Start() {
    std::thread([this] {
        while (true) {
            net::TcpSocket client;
            if (m_listener.Accept(&client, Deadline::Never()) != NetStatus::Ok) continue;
            std::thread([this, c = std::move(client)]() mutable { Serve(std::move(c)); }).detach();
        }
    }).detach();
}

void SocketServer::Serve(net::TcpSocket client) {
    std::string in;
    char buf[4096];
    while (true) {
        size_t got = 0;
        if (client.RecvSome(buf, sizeof buf, &got, Deadline::Never()) != NetStatus::Ok) return;
        in.append(buf, got);
        size_t newline;
        while ((newline = in.find('\n')) != std::string::npos) {
            std::string message = in.substr(0, newline);
            in.erase(0, newline + 1);
            if (!message.empty() && message.back() == '\r') message.pop_back();
            const std::string response = m_device.Execute(message);
            if (response.empty() || m_faults.noReply) continue;
            if (m_faults.replyDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_faults.replyDelayMs));
            if (m_faults.dropAfterBytes >= 0) {
                const size_t n = std::min(response.size(), static_cast<size_t>(m_faults.dropAfterBytes));
                client.SendAll(response.data(), n, Deadline::AfterMs(5000));
                return;  // the connection closes with the socket
            }
            if (client.SendAll(response.data(), response.size(), Deadline::AfterMs(30000)) != NetStatus::Ok)
                return;
        }
    }
}

// ---- VXI-11 core channel --------------------------------------------------

void Vxi11Server::Start() {
    std::thread([this] {
        while (true) {
            net::TcpSocket client;
            if (m_listener.Accept(&client, Deadline::Never()) != NetStatus::Ok) continue;
            std::thread([this, c = std::move(client)]() mutable { Serve(std::move(c)); }).detach();
        }
    }).detach();
}

namespace {

struct Link {
    std::string incoming;  // a message written in several pieces
    std::string output;    // the pending response
    size_t outputPos = 0;
    Clock::time_point readyAt{};
    bool Pending() const { return outputPos < output.size(); }
};

}  // namespace

void Vxi11Server::Serve(net::TcpSocket client) {
    std::map<int32_t, Link> links;
    int32_t nextLink = 1;
    std::string record;
    while (true) {
        if (rpc::ReadRecord(client, &record, Deadline::Never()) != NetStatus::Ok) return;
        rpc::CallHeader call;
        std::string_view argBytes;
        if (!rpc::ParseCall(record, &call, &argBytes)) return;
        auto send = [&](rpc::AcceptStat stat, const std::string& results) {
            return rpc::WriteRecord(client, rpc::MakeReply(call.xid, stat, results),
                                    Deadline::AfterMs(30000)) == NetStatus::Ok;
        };
        if (call.program != vxi11::kCoreProgram) {
            if (!send(rpc::kProgUnavail, {})) return;
            continue;
        }
        if (call.version != vxi11::kCoreVersion) {
            rpc::XdrWriter w;
            w.U32(vxi11::kCoreVersion);
            w.U32(vxi11::kCoreVersion);
            if (!send(rpc::kProgMismatch, w.Bytes())) return;
            continue;
        }
        rpc::XdrReader args(argBytes);
        rpc::XdrWriter out;
        auto findLink = [&](int32_t id) -> Link* {
            const auto it = links.find(id);
            return it == links.end() ? nullptr : &it->second;
        };
        switch (call.procedure) {
            case vxi11::kCreateLink: {
                args.I32();  // client id
                args.Bool();
                args.U32();
                const std::string device = args.Opaque(256);
                if (!args.Ok()) break;
                const int32_t id = nextLink++;
                links[id];
                m_device.LogEvent("create_link " + device);
                out.U32(vxi11::kNoError);
                out.I32(id);
                out.U32(0);        // no abort channel
                out.U32(1 << 20);  // largest write taken in one call
                break;
            }
            case vxi11::kDeviceWrite: {
                const int32_t id = args.I32();
                args.U32();
                args.U32();
                const uint32_t flags = args.U32();
                const std::string data = args.Opaque(rpc::kMaxRecordSize);
                if (!args.Ok()) break;
                Link* link = findLink(id);
                if (!link) {
                    out.U32(vxi11::kInvalidLinkIdentifier);
                    out.U32(0);
                    break;
                }
                link->incoming += data;
                if (flags & vxi11::kFlagEnd) {
                    std::string message = std::move(link->incoming);
                    link->incoming.clear();
                    if (!message.empty() && message.back() == '\n') message.pop_back();
                    if (!message.empty() && message.back() == '\r') message.pop_back();
                    // A new message discards an unread response, as IEEE 488.2 devices do.
                    link->output = m_device.Execute(message);
                    link->outputPos = 0;
                    if (m_faults.noReply) link->output.clear();
                    link->readyAt = Clock::now() + std::chrono::milliseconds(m_faults.replyDelayMs);
                }
                out.U32(vxi11::kNoError);
                out.U32(static_cast<uint32_t>(data.size()));
                break;
            }
            case vxi11::kDeviceRead: {
                const int32_t id = args.I32();
                const uint32_t requestSize = args.U32();
                const uint32_t ioTimeout = args.U32();
                args.U32();
                const uint32_t flags = args.U32();
                const auto termChar = static_cast<char>(args.U32());
                if (!args.Ok()) break;
                Link* link = findLink(id);
                if (!link) {
                    out.U32(vxi11::kInvalidLinkIdentifier);
                    out.U32(0);
                    out.Opaque({});
                    break;
                }
                const auto giveUpAt =
                    Clock::now() + std::chrono::milliseconds(std::min<int64_t>(ioTimeout, kLongestWaitMs));
                if (!link->Pending() || link->readyAt > Clock::now()) {
                    const auto until = link->Pending() ? std::min(link->readyAt, giveUpAt) : giveUpAt;
                    std::this_thread::sleep_until(until);
                }
                if (!link->Pending() || link->readyAt > Clock::now()) {
                    out.U32(vxi11::kIoTimeout);
                    out.U32(0);
                    out.Opaque({});
                    break;
                }
                size_t n = std::min<size_t>(requestSize, link->output.size() - link->outputPos);
                uint32_t reason = 0;
                if (flags & vxi11::kFlagTermCharSet) {
                    const size_t at = link->output.find(termChar, link->outputPos);
                    if (at != std::string::npos && at < link->outputPos + n) {
                        n = at + 1 - link->outputPos;
                        reason |= vxi11::kReasonTermChar;
                    }
                }
                if (m_faults.dropAfterBytes >= 0) {
                    n = std::min(n, static_cast<size_t>(m_faults.dropAfterBytes));
                    out.U32(vxi11::kNoError);
                    out.U32(0);
                    out.Opaque(std::string_view(link->output).substr(link->outputPos, n));
                    send(rpc::kSuccess, out.Bytes());
                    return;  // the connection closes with the socket
                }
                const std::string_view chunk = std::string_view(link->output).substr(link->outputPos, n);
                link->outputPos += n;
                if (!link->Pending()) reason |= vxi11::kReasonEnd;
                if (n == requestSize && !(reason & vxi11::kReasonEnd)) reason |= vxi11::kReasonRequestCount;
                out.U32(vxi11::kNoError);
                out.U32(reason);
                out.Opaque(chunk);
                break;
            }
            case vxi11::kDeviceReadStb: {
                Link* link = findLink(args.I32());
                out.U32(link ? vxi11::kNoError : vxi11::kInvalidLinkIdentifier);
                out.U32(link ? m_device.StatusByte(link->Pending()) : 0);
                break;
            }
            case vxi11::kDeviceLocal:
            case vxi11::kDeviceRemote:
            case vxi11::kDeviceClear:
            case vxi11::kDeviceTrigger: {
                Link* link = findLink(args.I32());
                if (!link) {
                    out = rpc::XdrWriter();
                    out.U32(vxi11::kInvalidLinkIdentifier);
                    break;
                }
                static const std::map<uint32_t, const char*> names = {
                    {vxi11::kDeviceLocal, "device_local"},
                    {vxi11::kDeviceRemote, "device_remote"},
                    {vxi11::kDeviceClear, "device_clear"},
                    {vxi11::kDeviceTrigger, "device_trigger"}};
                m_device.LogEvent(names.at(call.procedure));
                if (call.procedure == vxi11::kDeviceClear) link->output.clear(), link->outputPos = 0;
                out.U32(vxi11::kNoError);
                break;
            }
            case vxi11::kDeviceLock:
            case vxi11::kDeviceUnlock:
                out.U32(vxi11::kNoError);
                break;
            case vxi11::kDestroyLink: {
                const int32_t id = args.I32();
                const bool known = links.erase(id) > 0;
                if (known) m_device.LogEvent("destroy_link");
                out.U32(known ? vxi11::kNoError : vxi11::kInvalidLinkIdentifier);
                break;
            }
            default:
                if (!send(rpc::kProcUnavail, {})) return;
                continue;
        }
        if (!args.Ok()) {
            if (!send(rpc::kGarbageArgs, {})) return;
            continue;
        }
        if (!send(rpc::kSuccess, out.Bytes())) return;
    }
}

// ---- portmapper ------------------------------------------------------------

namespace {

bool PortmapperCall(uint32_t procedure, uint16_t port, uint32_t* result) {
    const Deadline deadline = Deadline::AfterMs(1000);
    net::TcpSocket socket;
    if (socket.Connect("127.0.0.1", rpc::kPortmapperPort, deadline) != NetStatus::Ok) return false;
    rpc::RpcClient client(socket, rpc::kPortmapperProgram, rpc::kPortmapperVersion);
    rpc::XdrWriter args;
    args.U32(vxi11::kCoreProgram);
    args.U32(vxi11::kCoreVersion);
    args.U32(rpc::kProtoTcp);
    args.U32(port);
    std::string results;
    if (client.Call(procedure, args.Bytes(), &results, deadline) != rpc::CallStatus::Ok) return false;
    rpc::XdrReader r(results);
    *result = r.U32();
    return r.Ok();
}

}  // namespace

bool RegisterWithPortmapper(uint16_t port) {
    uint32_t ok = 0;
    PortmapperCall(rpc::kPmapUnset, 0, &ok);
    return PortmapperCall(rpc::kPmapSet, port, &ok) && ok != 0;
}

void UnregisterFromPortmapper(uint16_t port) {
    if (rpc::QueryPortmapper("127.0.0.1", vxi11::kCoreProgram, vxi11::kCoreVersion,
                             Deadline::AfterMs(1000)) != port)
        return;
    uint32_t ok = 0;
    PortmapperCall(rpc::kPmapUnset, 0, &ok);
}

}  // namespace tarvex::sim
