#include "receiver/visa/Transports.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "receiver/visa/OncRpc.h"
#include "receiver/visa/Vxi11.h"

namespace tarvex {
namespace {

using net::Deadline;
using net::NetStatus;

Deadline DeadlineFor(uint32_t timeoutMs, int64_t graceMs = 0) {
    if (timeoutMs == VI_TMO_INFINITE) return Deadline::Never();
    return Deadline::AfterMs(static_cast<int64_t>(timeoutMs) + graceMs);
}

ViStatus FromNet(NetStatus s) {
    switch (s) {
        case NetStatus::Ok:
            return VI_SUCCESS;
        case NetStatus::Timeout:
            return VI_ERROR_TMO;
        case NetStatus::Closed:
            return VI_ERROR_CONN_LOST;
        default:
            return VI_ERROR_IO;
    }
}

// ---- raw SCPI socket ----------------------------------------------------

class SocketTransport final : public Transport {
public:
    explicit SocketTransport(net::TcpSocket socket) : m_socket(std::move(socket)) {}

    ViStatus Write(const uint8_t* data, uint32_t count, uint32_t* written, uint32_t timeoutMs) override {
        *written = 0;
        // A device still owing an answer would send it after this command
        // and it would be read as this command's answer: nothing is sent
        // until it has come (the link is then out of step, a time-out).
        const ViStatus dropped = DropEarlierReplies(timeoutMs);
        if (dropped != VI_SUCCESS) return dropped;
        const Deadline deadline = DeadlineFor(timeoutMs);
        NetStatus s = m_socket.SendAll(data, count, deadline);
        if (s != NetStatus::Ok) return FromNet(s);
        *written = count;
        // A stream has no end-of-message signal: the newline stands for the
        // END that VXI-11 and GPIB send with the last byte.
        if (count == 0 || data[count - 1] != '\n') {
            s = m_socket.SendAll("\n", 1, deadline);
            if (s != NetStatus::Ok) return FromNet(s);
        }
        return VI_SUCCESS;
    }

    ViStatus Read(uint8_t* buffer, uint32_t count, uint32_t* received, uint32_t timeoutMs) override {
        *received = 0;
        const Deadline deadline = DeadlineFor(timeoutMs);
        uint32_t got = 0;
        while (got < count) {
            if (m_inPos == m_in.size()) {
                const NetStatus s = Fill(deadline);
                if (s != NetStatus::Ok) {
                    // Nothing of the answer came: the device owes it whole
                    // and may still send it. Part of it came: its rest is owed.
                    if (!m_inMessage) ++m_owed;
                    *received = got;
                    return FromNet(s);
                }
            }
            while (m_inPos < m_in.size() && got < count) {
                const auto c = static_cast<unsigned char>(m_in[m_inPos++]);
                buffer[got++] = c;
                m_inMessage = !m_scanner.Take(c);
                if (!m_inMessage) {
                    *received = got;
                    return VI_SUCCESS_TERM_CHAR;
                }
            }
        }
        *received = got;
        return VI_SUCCESS_MAX_CNT;
    }

    ViStatus ReadStb(uint16_t* stb, uint32_t timeoutMs) override {
        static const uint8_t kQuery[] = {'*', 'S', 'T', 'B', '?', '\n'};
        uint32_t n = 0;
        ViStatus s = Write(kQuery, sizeof kQuery, &n, timeoutMs);
        if (s != VI_SUCCESS) return s;
        uint8_t reply[64];
        s = Read(reply, sizeof reply, &n, timeoutMs);
        if (s != VI_SUCCESS_TERM_CHAR) return s == VI_SUCCESS_MAX_CNT ? VI_ERROR_IO : s;
        // One integer and nothing else: any other text is not this answer.
        const std::string text(reinterpret_cast<const char*>(reply), n);
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (end == text.c_str() || value < 0 || value > 255) return VI_ERROR_IO;
        auto rest = static_cast<size_t>(end - text.c_str());
        while (rest < text.size() && (text[rest] == ' ' || text[rest] == '\r' || text[rest] == '\n'))
            ++rest;
        if (rest != text.size()) return VI_ERROR_IO;
        *stb = static_cast<uint16_t>(value);
        return VI_SUCCESS;
    }

    // A socket has no remote/local state.
    ViStatus GoToLocal(uint32_t) override { return VI_SUCCESS; }

    // A raw socket has no device clear: the answers owed are read and dropped.
    ViStatus Clear(uint32_t timeoutMs) override { return DropEarlierReplies(timeoutMs); }

private:
    NetStatus Fill(Deadline deadline) {
        m_in.resize(64 * 1024);
        m_inPos = 0;
        size_t got = 0;
        const NetStatus s = m_socket.RecvSome(m_in.data(), m_in.size(), &got, deadline);
        m_in.resize(got);
        return s;
    }

    // A new command starts a new exchange: whatever is left of an earlier
    // reply must not be taken for the new reply. What has arrived is
    // dropped. A stream keeps the answers in the order of the questions, so
    // the answers still owed (to reads given up on, and the rest of a reply
    // read in part) are counted by their message ends and waited for too:
    // a device that was stopped past the time-out sends them once it runs
    // again, before the answer to anything asked after. The wait takes the
    // time-out once; while the same answers stay owed, later commands fail
    // at once. Data that keeps coming past the time-out is an I/O error.
    ViStatus DropEarlierReplies(uint32_t timeoutMs) {
        uint32_t owed = m_owed + (m_inMessage ? 1 : 0);
        const auto drop = [&](const char* bytes, size_t size) {
            for (size_t i = 0; i < size; ++i) {
                if (m_scanner.Take(static_cast<unsigned char>(bytes[i])) && owed > 0) --owed;
            }
        };
        drop(m_in.data() + m_inPos, m_in.size() - m_inPos);
        m_in.clear();
        m_inPos = 0;
        m_inMessage = false;
        const Deadline wait = m_waitedInVain ? Deadline::AfterMs(0) : DeadlineFor(timeoutMs);
        const Deadline bound = DeadlineFor(timeoutMs);
        ViStatus result = VI_SUCCESS;
        bool cameAny = false;
        char scratch[4096];
        while (owed > 0 || m_socket.Readable()) {
            if (bound.Expired()) {  // still coming after a whole time-out: no answer ends so
                result = cameAny ? VI_ERROR_IO : VI_ERROR_TMO;
                break;
            }
            size_t got = 0;
            const NetStatus s =
                m_socket.RecvSome(scratch, sizeof scratch, &got, owed > 0 ? wait : Deadline::AfterMs(0));
            if (s != NetStatus::Ok) {
                if (s != NetStatus::Timeout) {
                    result = FromNet(s);
                } else if (owed > 0) {
                    result = cameAny ? VI_ERROR_IO : VI_ERROR_TMO;
                }
                break;
            }
            cameAny = true;
            drop(scratch, got);
        }
        m_owed = owed;
        m_waitedInVain = owed > 0;
        if (owed == 0) m_scanner.Reset();
        return result;
    }

    net::TcpSocket m_socket;
    std::string m_in;
    size_t m_inPos = 0;
    MessageEndScanner m_scanner;
    // Answers whose end the device still owes, and whether the last read
    // stopped inside an answer (its end is owed as well).
    uint32_t m_owed = 0;
    bool m_inMessage = false;
    bool m_waitedInVain = false;  // the owed answers were waited for a whole time-out
};

// ---- VXI-11 core channel ----------------------------------------------------

// Margin on top of the I/O time-out for the reply of a device that reports
// its own time-out right at the end of it.
constexpr int64_t kRpcGraceMs = 250;

ViStatus FromCall(rpc::CallStatus s) {
    switch (s) {
        case rpc::CallStatus::Ok:
            return VI_SUCCESS;
        case rpc::CallStatus::Timeout:
            return VI_ERROR_TMO;
        case rpc::CallStatus::ConnectionLost:
            return VI_ERROR_CONN_LOST;
        default:
            return VI_ERROR_IO;
    }
}

ViStatus FromDeviceError(uint32_t error) {
    switch (error) {
        case vxi11::kNoError:
            return VI_SUCCESS;
        case vxi11::kIoTimeout:
            return VI_ERROR_TMO;
        case vxi11::kDeviceLockedByAnotherLink:
            return StatusOf(0xBFFF000F);  // VI_ERROR_RSRC_LOCKED
        case vxi11::kAbort:
            return StatusOf(0xBFFF0030);  // VI_ERROR_ABORT
        default:
            return VI_ERROR_IO;
    }
}

uint32_t IoTimeoutArg(uint32_t timeoutMs, const Deadline& deadline) {
    if (timeoutMs == VI_TMO_INFINITE) return VI_TMO_INFINITE;
    return static_cast<uint32_t>(std::clamp<int64_t>(deadline.RemainingMs() - kRpcGraceMs, 0, timeoutMs));
}

class Vxi11Transport final : public Transport {
public:
    Vxi11Transport(net::TcpSocket socket, int32_t link, uint32_t maxRecvSize)
        : m_socket(std::move(socket)),
          m_rpc(m_socket, vxi11::kCoreProgram, vxi11::kCoreVersion),
          m_link(link),
          m_maxRecvSize(maxRecvSize) {}

    ~Vxi11Transport() override {
        if (m_lost) return;
        rpc::XdrWriter args;
        args.I32(m_link);
        std::string results;
        m_rpc.Call(vxi11::kDestroyLink, args.Bytes(), &results, Deadline::AfterMs(1000));
    }

    static ViStatus Open(const VisaResource& r, std::unique_ptr<Transport>* out) {
        const Deadline deadline = Deadline::AfterMs(kOpenTimeoutMs);
        uint16_t port = 0;
        // Tests run servers at ports of their own, without a portmapper.
        if (const char* fixed = std::getenv("TARVEX_VXI11_PORT"); fixed && *fixed) {
            const long p = std::strtol(fixed, nullptr, 10);
            if (p > 0 && p <= 65535) port = static_cast<uint16_t>(p);
        } else {
            port = rpc::QueryPortmapper(r.host, vxi11::kCoreProgram, vxi11::kCoreVersion, deadline);
        }
        if (port == 0) return VI_ERROR_RSRC_NFOUND;
        net::TcpSocket socket;
        if (socket.Connect(r.host, port, deadline) != NetStatus::Ok) return VI_ERROR_RSRC_NFOUND;
        rpc::RpcClient client(socket, vxi11::kCoreProgram, vxi11::kCoreVersion);
        rpc::XdrWriter args;
        args.I32(0x7A56);  // client id
        args.Bool(false);  // no lock
        args.U32(0);       // lock time-out
        args.Opaque(r.device);
        std::string results;
        if (client.Call(vxi11::kCreateLink, args.Bytes(), &results, deadline) != rpc::CallStatus::Ok)
            return VI_ERROR_RSRC_NFOUND;
        rpc::XdrReader reader(results);
        const uint32_t error = reader.U32();
        const int32_t link = reader.I32();
        reader.U32();  // abort port
        const uint32_t maxRecvSize = reader.U32();
        if (!reader.Ok() || error != vxi11::kNoError) return VI_ERROR_RSRC_NFOUND;
        *out = std::make_unique<Vxi11Transport>(std::move(socket), link, maxRecvSize);
        return VI_SUCCESS;
    }

    ViStatus Write(const uint8_t* data, uint32_t count, uint32_t* written, uint32_t timeoutMs) override {
        *written = 0;
        if (m_lost) return VI_ERROR_CONN_LOST;
        // After a time-out the device may still hold the answer to the
        // question given up on: cleared before anything else is asked.
        if (m_clearPending) {
            const ViStatus cleared = Clear(timeoutMs);
            if (cleared != VI_SUCCESS) return cleared;
        }
        const Deadline deadline = DeadlineFor(timeoutMs, kRpcGraceMs);
        // The device takes at most maxRecvSize bytes per call (at least 1024 by the standard).
        const uint32_t chunkMax = m_maxRecvSize >= 1024 ? m_maxRecvSize : 1024;
        uint32_t sent = 0;
        do {
            const uint32_t chunk = std::min(chunkMax, count - sent);
            const bool last = sent + chunk == count;
            rpc::XdrWriter args;
            args.I32(m_link);
            args.U32(IoTimeoutArg(timeoutMs, deadline));
            args.U32(0);  // lock time-out
            args.U32(last ? vxi11::kFlagEnd : 0);
            args.Opaque(std::string_view(reinterpret_cast<const char*>(data) + sent, chunk));
            std::string results;
            const ViStatus s = Call(vxi11::kDeviceWrite, args.Bytes(), &results, deadline);
            if (s != VI_SUCCESS) return Given(s);
            rpc::XdrReader reader(results);
            const uint32_t error = reader.U32();
            const uint32_t size = reader.U32();
            if (!reader.Ok()) return Given(VI_ERROR_IO);
            sent += std::min(size, chunk);
            *written = sent;
            if (error != vxi11::kNoError) return Given(FromDeviceError(error));
            if (size == 0 && chunk > 0) return VI_ERROR_IO;
        } while (sent < count);
        return VI_SUCCESS;
    }

    ViStatus Read(uint8_t* buffer, uint32_t count, uint32_t* received, uint32_t timeoutMs) override {
        *received = 0;
        if (m_lost) return VI_ERROR_CONN_LOST;
        const Deadline deadline = DeadlineFor(timeoutMs, kRpcGraceMs);
        uint32_t got = 0;
        while (got < count) {
            rpc::XdrWriter args;
            args.I32(m_link);
            args.U32(count - got);
            args.U32(IoTimeoutArg(timeoutMs, deadline));
            args.U32(0);  // lock time-out
            args.U32(0);  // flags: no termination character
            args.U32(0);  // termination character
            std::string results;
            const ViStatus s = Call(vxi11::kDeviceRead, args.Bytes(), &results, deadline);
            if (s != VI_SUCCESS) {
                *received = got;
                return Given(s);
            }
            rpc::XdrReader reader(results);
            const uint32_t error = reader.U32();
            const uint32_t reason = reader.U32();
            const std::string data = reader.Opaque(rpc::kMaxRecordSize);
            if (!reader.Ok()) {
                *received = got;
                return Given(VI_ERROR_IO);
            }
            // A device that sends more than asked for is cut at the buffer.
            const uint32_t take = static_cast<uint32_t>(std::min<size_t>(data.size(), count - got));
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a byte buffer, no C string
            std::memcpy(buffer + got, data.data(), take);
            got += take;
            *received = got;
            if (error != vxi11::kNoError) return Given(FromDeviceError(error));
            if (reason & vxi11::kReasonEnd) return VI_SUCCESS;
            if (reason & vxi11::kReasonTermChar) return VI_SUCCESS_TERM_CHAR;
            if (deadline.Expired()) return Given(VI_ERROR_TMO);
        }
        return VI_SUCCESS_MAX_CNT;
    }

    ViStatus ReadStb(uint16_t* stb, uint32_t timeoutMs) override {
        std::string results;
        const ViStatus s = GenericCall(vxi11::kDeviceReadStb, timeoutMs, &results);
        if (s != VI_SUCCESS) return s;
        rpc::XdrReader reader(results);
        const uint32_t error = reader.U32();
        const uint32_t value = reader.U32();
        if (!reader.Ok()) return VI_ERROR_IO;
        if (error != vxi11::kNoError) return FromDeviceError(error);
        *stb = static_cast<uint16_t>(value & 0xFF);
        return VI_SUCCESS;
    }

    ViStatus GoToLocal(uint32_t timeoutMs) override { return ErrorOnlyCall(vxi11::kDeviceLocal, timeoutMs); }

    // device_clear: the device drops its pending output (a late answer
    // among it); a late RPC reply is dropped by its transaction id.
    ViStatus Clear(uint32_t timeoutMs) override {
        const ViStatus status = ErrorOnlyCall(vxi11::kDeviceClear, timeoutMs);
        if (status == VI_SUCCESS) m_clearPending = false;
        return status;
    }

private:
    // A generic call whose reply is the device error alone.
    ViStatus ErrorOnlyCall(uint32_t procedure, uint32_t timeoutMs) {
        std::string results;
        const ViStatus s = GenericCall(procedure, timeoutMs, &results);
        if (s != VI_SUCCESS) return s;
        rpc::XdrReader reader(results);
        const uint32_t error = reader.U32();
        if (!reader.Ok()) return VI_ERROR_IO;
        return FromDeviceError(error);
    }

    // A write or read given up on (time-out, abort, error): the device may
    // still act on it and answer; the next command clears it first.
    ViStatus Given(ViStatus status) {
        m_clearPending = true;
        return status;
    }

    ViStatus Call(uint32_t procedure, const std::string& args, std::string* results,
                  const Deadline& deadline) {
        const rpc::CallStatus s = m_rpc.Call(procedure, args, results, deadline);
        if (s == rpc::CallStatus::ConnectionLost || s == rpc::CallStatus::ProtocolError) m_lost = true;
        return FromCall(s);
    }

    // Device_GenericParms: link, flags, lock time-out, I/O time-out.
    ViStatus GenericCall(uint32_t procedure, uint32_t timeoutMs, std::string* results) {
        if (m_lost) return VI_ERROR_CONN_LOST;
        const Deadline deadline = DeadlineFor(timeoutMs, kRpcGraceMs);
        rpc::XdrWriter args;
        args.I32(m_link);
        args.U32(0);
        args.U32(0);
        args.U32(IoTimeoutArg(timeoutMs, deadline));
        return Call(procedure, args.Bytes(), results, deadline);
    }

    net::TcpSocket m_socket;
    rpc::RpcClient m_rpc;
    int32_t m_link;
    uint32_t m_maxRecvSize;
    bool m_lost = false;
    bool m_clearPending = false;
};

}  // namespace

bool MessageEndScanner::TakeText(unsigned char c) {
    if (c == '\n') {
        m_state = State::ElementStart;
        return true;
    }
    m_state = (c == ',' || c == ';' || c == ' ') ? State::ElementStart : State::Text;
    return false;
}

bool MessageEndScanner::Take(unsigned char c) {
    switch (m_state) {
        case State::ElementStart:
            if (c == '#') {
                m_state = State::Hash;
                return false;
            }
            return TakeText(c);
        case State::Text:
            return TakeText(c);
        case State::Hash:
            if (c >= '1' && c <= '9') {
                m_digitsLeft = c - '0';
                m_blockLeft = 0;
                m_state = State::LengthDigits;
                return false;
            }
            return TakeText(c);  // "#0" (indefinite length) or a plain "#": text up to the newline
        case State::LengthDigits:
            if (c < '0' || c > '9') return TakeText(c);
            m_blockLeft = m_blockLeft * 10 + (c - '0');  // at most 9 digits: no overflow
            if (--m_digitsLeft == 0) m_state = m_blockLeft > 0 ? State::Block : State::Text;
            return false;
        case State::Block:
            if (--m_blockLeft == 0) m_state = State::Text;
            return false;
    }
    return false;
}

ViStatus OpenTransport(const VisaResource& resource, std::unique_ptr<Transport>* transport) {
    switch (resource.kind) {
        case VisaResource::Kind::TcpipSocket: {
            net::TcpSocket socket;
            if (socket.Connect(resource.host, resource.port, Deadline::AfterMs(kOpenTimeoutMs)) !=
                NetStatus::Ok)
                return VI_ERROR_RSRC_NFOUND;
            *transport = std::make_unique<SocketTransport>(std::move(socket));
            return VI_SUCCESS;
        }
        case VisaResource::Kind::TcpipInstr:
            return Vxi11Transport::Open(resource, transport);
        default:
            return VI_ERROR_RSRC_NFOUND;
    }
}

}  // namespace tarvex
