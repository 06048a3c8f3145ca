/*
 * Serves the simulated device over a raw socket and over the VXI-11 core channel, and registers
 * that channel with the local portmapper. LinkServer::Start accepts clients on a detached thread
 * and serves each one on its own detached thread. SocketServer reads newline-terminated messages
 * and writes the responses straight back. Vxi11Server decodes ONC RPC records and dispatches each
 * core-channel procedure to a per-connection Vxi11Connection, which keeps the links, their partial
 * writes and their pending responses. Both honour the link faults (no reply, delayed reply, reply
 * cut short then closed) and close once the device's connection generation changes.
 */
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

// ---- accepting ------------------------------------------------------------

void LinkServer::Start() {
    // The threads capture this and are detached, so the server must outlive them. The accept loop
    // never ends, and a failed Accept is simply retried.
    std::thread([this] {
        while (true) {
            net::TcpSocket client;
            if (m_listener.Accept(&client, Deadline::Never()) != NetStatus::Ok) continue;
            std::thread([this, c = std::move(client)]() mutable { Serve(std::move(c)); }).detach();
        }
    }).detach();
}

// ---- raw socket ---------------------------------------------------------

void SocketServer::Serve(net::TcpSocket client) {
    // The generation is taken once per connection. DropConnections bumps it, and the check before
    // each message then ends this connection.
    const uint32_t generation = m_device.ConnectionGeneration();
    std::string in;
    char buf[4096];
    while (true) {
        size_t got = 0;
        if (client.RecvSome(buf, sizeof buf, &got, Deadline::Never()) != NetStatus::Ok) return;
        // Bytes accumulate, so a message split over several receives waits for its newline, and
        // several messages in one receive run in order.
        in.append(buf, got);
        size_t newline;
        while ((newline = in.find('\n')) != std::string::npos) {
            std::string message = in.substr(0, newline);
            in.erase(0, newline + 1);
            // A CR before the newline is removed so that CRLF clients are handled too.
            if (!message.empty() && message.back() == '\r') message.pop_back();
            if (m_device.ConnectionGeneration() != generation) return;  // dropped on request
            const std::string response = m_device.Execute(message);
            // Units without a query give "" and nothing is sent. With noReply the message still
            // executes but its answer is dropped.
            if (response.empty() || m_faults.noReply) continue;
            if (m_faults.replyDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_faults.replyDelayMs));
            // At most dropAfterBytes bytes are sent before closing, so 0 sends nothing.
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

namespace {

struct Link {
    std::string incoming;  // a message written in several pieces
    std::string output;    // the pending response
    size_t outputPos = 0;
    // DeviceRead holds the response back until this time, which models replyDelayMs.
    Clock::time_point readyAt{};
    bool Pending() const { return outputPos < output.size(); }
};

// What a procedure handler wants done after it has written its results.
enum class After { Reply, ReplyAndClose };

// The links of one connection and one handler per core-channel procedure.
// A handler reads its arguments and writes its results; when the arguments
// turn out malformed the caller answers GARBAGE_ARGS instead.
class Vxi11Connection {
public:
    Vxi11Connection(SimDevice& device, const LinkFaults& faults) : m_device(device), m_faults(faults) {}

    using Handler = After (Vxi11Connection::*)(rpc::XdrReader&, rpc::XdrWriter&);
    // The handler of `procedure`, or nullptr when the channel has none.
    static Handler HandlerOf(uint32_t procedure);

private:
    Link* Find(int32_t id) {
        const auto it = m_links.find(id);
        return it == m_links.end() ? nullptr : &it->second;
    }

    After CreateLink(rpc::XdrReader& args, rpc::XdrWriter& out);
    After DeviceWrite(rpc::XdrReader& args, rpc::XdrWriter& out);
    After DeviceRead(rpc::XdrReader& args, rpc::XdrWriter& out);
    After DeviceReadStb(rpc::XdrReader& args, rpc::XdrWriter& out);
    After DeviceLocal(rpc::XdrReader& args, rpc::XdrWriter& out) {
        return Control(args, out, "device_local");
    }
    After DeviceRemote(rpc::XdrReader& args, rpc::XdrWriter& out) {
        return Control(args, out, "device_remote");
    }
    After DeviceClear(rpc::XdrReader& args, rpc::XdrWriter& out);
    After DeviceTrigger(rpc::XdrReader& args, rpc::XdrWriter& out) {
        return Control(args, out, "device_trigger");
    }
    After DeviceLock(rpc::XdrReader&, rpc::XdrWriter& out);
    After DestroyLink(rpc::XdrReader& args, rpc::XdrWriter& out);
    // The generic link calls: logged and acknowledged.
    After Control(rpc::XdrReader& args, rpc::XdrWriter& out, const char* name, Link** link = nullptr);

    SimDevice& m_device;
    const LinkFaults& m_faults;
    std::map<int32_t, Link> m_links;
    int32_t m_nextLink = 1;
};

Vxi11Connection::Handler Vxi11Connection::HandlerOf(uint32_t procedure) {
    switch (procedure) {
        case vxi11::kCreateLink:
            return &Vxi11Connection::CreateLink;
        case vxi11::kDeviceWrite:
            return &Vxi11Connection::DeviceWrite;
        case vxi11::kDeviceRead:
            return &Vxi11Connection::DeviceRead;
        case vxi11::kDeviceReadStb:
            return &Vxi11Connection::DeviceReadStb;
        case vxi11::kDeviceTrigger:
            return &Vxi11Connection::DeviceTrigger;
        case vxi11::kDeviceClear:
            return &Vxi11Connection::DeviceClear;
        case vxi11::kDeviceRemote:
            return &Vxi11Connection::DeviceRemote;
        case vxi11::kDeviceLocal:
            return &Vxi11Connection::DeviceLocal;
        case vxi11::kDeviceLock:
        case vxi11::kDeviceUnlock:
            return &Vxi11Connection::DeviceLock;
        case vxi11::kDestroyLink:
            return &Vxi11Connection::DestroyLink;
        default:
            return nullptr;
    }
}

After Vxi11Connection::CreateLink(rpc::XdrReader& args, rpc::XdrWriter& out) {
    // The fields are read in order only to advance the reader; only the device name is used.
    args.I32();  // client id
    args.Bool();
    args.U32();
    const std::string device = args.Opaque(256);
    // On malformed arguments nothing is written. Serve sees args.Ok() fail and answers
    // GARBAGE_ARGS.
    if (!args.Ok()) return After::Reply;
    const int32_t id = m_nextLink++;
    // operator[] creates an empty link. Ids start at 1, count up per connection and are not reused
    // after destroy_link.
    m_links[id];
    m_device.LogEvent("create_link " + device);
    out.U32(vxi11::kNoError);
    out.I32(id);
    out.U32(0);        // no abort channel
    out.U32(1 << 20);  // largest write taken in one call
    return After::Reply;
}

After Vxi11Connection::DeviceWrite(rpc::XdrReader& args, rpc::XdrWriter& out) {
    const int32_t id = args.I32();
    // The two fields between the link id and the flags are read and ignored.
    args.U32();
    args.U32();
    const uint32_t flags = args.U32();
    const std::string data = args.Opaque(rpc::kMaxRecordSize);
    if (!args.Ok()) return After::Reply;
    Link* link = Find(id);
    if (!link) {
        out.U32(vxi11::kInvalidLinkIdentifier);
        out.U32(0);
        return After::Reply;
    }
    // Pieces are collected until one carries the END flag, and only then does the message run. The
    // reported size is that of this piece alone.
    link->incoming += data;
    if (flags & vxi11::kFlagEnd) {
        std::string message = std::move(link->incoming);
        link->incoming.clear();
        // One trailing LF, then one CR, is stripped, matching the raw-socket server's handling.
        if (!message.empty() && message.back() == '\n') message.pop_back();
        if (!message.empty() && message.back() == '\r') message.pop_back();
        // A new message discards an unread response, as IEEE 488.2 devices do.
        link->output = m_device.Execute(message);
        link->outputPos = 0;
        // The command still runs, but its response is discarded, so a following read times out.
        if (m_faults.noReply) link->output.clear();
        link->readyAt = Clock::now() + std::chrono::milliseconds(m_faults.replyDelayMs);
    }
    out.U32(vxi11::kNoError);
    out.U32(static_cast<uint32_t>(data.size()));
    return After::Reply;
}

After Vxi11Connection::DeviceRead(rpc::XdrReader& args, rpc::XdrWriter& out) {
    const int32_t id = args.I32();
    const uint32_t requestSize = args.U32();
    const uint32_t ioTimeout = args.U32();
    args.U32();
    const uint32_t flags = args.U32();
    const auto termChar = static_cast<char>(args.U32());
    if (!args.Ok()) return After::Reply;
    Link* link = Find(id);
    if (!link) {
        out.U32(vxi11::kInvalidLinkIdentifier);
        out.U32(0);
        out.Opaque({});
        return After::Reply;
    }
    // The client's timeout is in milliseconds, capped at kLongestWaitMs.
    const auto giveUpAt =
        Clock::now() + std::chrono::milliseconds(std::min<int64_t>(ioTimeout, kLongestWaitMs));
    // With nothing pending the thread sleeps out the full timeout, because no write can arrive on
    // this connection while its only thread sleeps. With a delayed response it sleeps until
    // readyAt or the timeout, whichever comes first.
    if (!link->Pending() || link->readyAt > Clock::now()) {
        const auto until = link->Pending() ? std::min(link->readyAt, giveUpAt) : giveUpAt;
        std::this_thread::sleep_until(until);
    }
    // Rechecked after the wait: if no response is ready yet, the read returns an I/O timeout with
    // no data.
    if (!link->Pending() || link->readyAt > Clock::now()) {
        out.U32(vxi11::kIoTimeout);
        out.U32(0);
        out.Opaque({});
        return After::Reply;
    }
    // Limited by the request size and the bytes left. For example output "1;2\n" with requestSize
    // 100 and termChar '\n' finds the terminator at 3, so n = 4 and both TERMCHAR and END are
    // reported.
    size_t n = std::min<size_t>(requestSize, link->output.size() - link->outputPos);
    uint32_t reason = 0;
    if (flags & vxi11::kFlagTermCharSet) {
        const size_t at = link->output.find(termChar, link->outputPos);
        if (at != std::string::npos && at < link->outputPos + n) {
            n = at + 1 - link->outputPos;
            reason |= vxi11::kReasonTermChar;
        }
    }
    // The chunk is sent with reason 0, so it has no END flag. outputPos is not advanced, and the
    // connection closes after the reply.
    if (m_faults.dropAfterBytes >= 0) {
        n = std::min(n, static_cast<size_t>(m_faults.dropAfterBytes));
        out.U32(vxi11::kNoError);
        out.U32(0);
        out.Opaque(std::string_view(link->output).substr(link->outputPos, n));
        return After::ReplyAndClose;
    }
    const std::string_view chunk = std::string_view(link->output).substr(link->outputPos, n);
    link->outputPos += n;
    if (!link->Pending()) reason |= vxi11::kReasonEnd;
    // REQCNT is reported only when the chunk fills the request exactly and the response is not
    // finished.
    if (n == requestSize && !(reason & vxi11::kReasonEnd)) reason |= vxi11::kReasonRequestCount;
    out.U32(vxi11::kNoError);
    out.U32(reason);
    out.Opaque(chunk);
    return After::Reply;
}

After Vxi11Connection::DeviceReadStb(rpc::XdrReader& args, rpc::XdrWriter& out) {
    Link* link = Find(args.I32());
    out.U32(link ? vxi11::kNoError : vxi11::kInvalidLinkIdentifier);
    // Message-available is this link's own pending state, so two links can read different status
    // bytes.
    out.U32(link ? m_device.StatusByte(link->Pending()) : 0);
    return After::Reply;
}

After Vxi11Connection::DeviceClear(rpc::XdrReader& args, rpc::XdrWriter& out) {
    Link* link = nullptr;
    Control(args, out, "device_clear", &link);
    if (link) {
        // Only the unread response is discarded. A partly written message in incoming is kept.
        link->output.clear();
        link->outputPos = 0;
    }
    return After::Reply;
}

// Lock and unlock always succeed. Their arguments are not read, so args.Ok() stays true.
After Vxi11Connection::DeviceLock(rpc::XdrReader&, rpc::XdrWriter& out) {
    out.U32(vxi11::kNoError);
    return After::Reply;
}

After Vxi11Connection::DestroyLink(rpc::XdrReader& args, rpc::XdrWriter& out) {
    const int32_t id = args.I32();
    // Erasing the link also discards its partial write and its pending response.
    const bool known = m_links.erase(id) > 0;
    if (known) m_device.LogEvent("destroy_link");
    out.U32(known ? vxi11::kNoError : vxi11::kInvalidLinkIdentifier);
    return After::Reply;
}

// Only the link id is read. The event is logged only for a known link.
After Vxi11Connection::Control(rpc::XdrReader& args, rpc::XdrWriter& out, const char* name, Link** found) {
    Link* link = Find(args.I32());
    if (found) *found = link;
    if (!link) {
        out.U32(vxi11::kInvalidLinkIdentifier);
        return After::Reply;
    }
    m_device.LogEvent(name);
    out.U32(vxi11::kNoError);
    return After::Reply;
}

}  // namespace

void Vxi11Server::Serve(net::TcpSocket client) {
    Vxi11Connection connection(m_device, m_faults);
    const uint32_t generation = m_device.ConnectionGeneration();
    std::string record;
    while (true) {
        if (rpc::ReadRecord(client, &record, Deadline::Never()) != NetStatus::Ok) return;
        if (m_device.ConnectionGeneration() != generation) return;  // dropped on request
        rpc::CallHeader call;
        std::string_view argBytes;
        // A record that does not parse as a call closes the connection without any reply.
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
            // PROG_MISMATCH reports the lowest and highest supported versions, both the single
            // core version.
            w.U32(vxi11::kCoreVersion);
            w.U32(vxi11::kCoreVersion);
            if (!send(rpc::kProgMismatch, w.Bytes())) return;
            continue;
        }
        const Vxi11Connection::Handler handler = Vxi11Connection::HandlerOf(call.procedure);
        if (!handler) {
            if (!send(rpc::kProcUnavail, {})) return;
            continue;
        }
        rpc::XdrReader args(argBytes);
        rpc::XdrWriter out;
        const After after = (connection.*handler)(args, out);
        // Checked after the handler ran, because handlers return early on bad arguments. Any
        // partial results in out are discarded.
        if (!args.Ok()) {
            if (!send(rpc::kGarbageArgs, {})) return;
            continue;
        }
        // For ReplyAndClose the connection closes only after the cut-short reply has been sent.
        if (!send(rpc::kSuccess, out.Bytes()) || after == After::ReplyAndClose) return;
    }
}

// ---- portmapper ------------------------------------------------------------

namespace {

// Connects to the portmapper on loopback and sends the mapping of the core program and version
// over TCP to port. The result is the portmapper's yes/no answer. One deadline of one second
// covers both connecting and the call.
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
    // Any existing mapping is removed first so that the set below can take effect. The result of
    // the unset is ignored.
    PortmapperCall(rpc::kPmapUnset, 0, &ok);
    return PortmapperCall(rpc::kPmapSet, port, &ok) && ok != 0;
}

void UnregisterFromPortmapper(uint16_t port) {
    // The mapping is removed only while it still points at this port, so a mapping now held by
    // another server is left in place.
    if (rpc::QueryPortmapper("127.0.0.1", vxi11::kCoreProgram, vxi11::kCoreVersion,
                             Deadline::AfterMs(1000)) != port)
        return;
    uint32_t ok = 0;
    PortmapperCall(rpc::kPmapUnset, 0, &ok);
}

}  // namespace tarvex::sim
