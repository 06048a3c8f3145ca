/*
 * Encodes and decodes ONC RPC on TCP: big-endian XDR words and padded opaque data, and records
 * framed by 4-byte marks. RpcClient::Call sends the fixed call header with the caller's encoded
 * arguments as one record. It then reads records until one carries its xid and hands back the
 * undecoded results. QueryPortmapper runs one such call on a connection of its own. ParseCall and
 * MakeReply are the server-side halves of the same header. XdrReader failures stick, so a whole
 * reply is decoded before Ok() is checked once.
 */
#include "receiver/visa/OncRpc.h"

#include <array>

namespace tarvex::rpc {

// Most significant byte first: 0x01020304 is written as 01 02 03 04.
void XdrWriter::U32(uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    m_buf.append(b, 4);
}

void XdrWriter::Opaque(std::string_view bytes) {
    U32(static_cast<uint32_t>(bytes.size()));
    m_buf.append(bytes);
    // Zero bytes to the next multiple of four: 5 data bytes get 3, 8 get none, since the outer % 4
    // turns a pad of 4 into 0.
    m_buf.append((4 - bytes.size() % 4) % 4, '\0');
}

uint32_t XdrReader::U32() {
    // A failed read leaves m_pos at or below the size, so the subtraction cannot wrap.
    if (!m_ok || m_data.size() - m_pos < 4) {
        m_ok = false;
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(m_data.data() + m_pos);
    m_pos += 4;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

std::string XdrReader::Opaque(size_t maxSize) {
    const uint32_t size = U32();
    // Rounded up to four in size_t: a size of 5 consumes 8 bytes.
    const size_t padded = (static_cast<size_t>(size) + 3) / 4 * 4;
    if (!m_ok || size > maxSize || m_data.size() - m_pos < padded) {
        m_ok = false;
        return {};
    }
    // Only `size` bytes are kept; the padding is skipped by the advance below.
    std::string out(m_data.substr(m_pos, size));
    m_pos += padded;
    return out;
}

net::NetStatus ReadRecord(net::TcpSocket& socket, std::string* record, net::Deadline deadline) {
    record->clear();
    while (true) {
        std::array<unsigned char, 4> mark{};
        net::NetStatus s = socket.RecvAll(mark.data(), mark.size(), deadline);
        if (s != net::NetStatus::Ok) return s;
        // The top bit marks the last fragment and the other 31 bits give its length: 80 00 00 0C
        // is a last fragment of 12 bytes.
        const bool last = (mark[0] & 0x80) != 0;
        const size_t size = (size_t{mark[0] & 0x7Fu} << 24) | (size_t{mark[1]} << 16) |
                            (size_t{mark[2]} << 8) | size_t{mark[3]};
        // Checked before resizing, so a large announced length is refused before memory is taken.
        if (record->size() + size > kMaxRecordSize) return net::NetStatus::Error;
        const size_t at = record->size();
        record->resize(at + size);
        s = socket.RecvAll(record->data() + at, size, deadline);
        if (s != net::NetStatus::Ok) return s;
        if (last) return net::NetStatus::Ok;
    }
}

net::NetStatus WriteRecord(net::TcpSocket& socket, std::string_view record, net::Deadline deadline) {
    // One fragment; records here stay far below the 2^31 fragment limit.
    const auto size = static_cast<uint32_t>(record.size());
    std::string out;
    out.reserve(record.size() + 4);
    // The last-fragment bit is set because the record goes out as a single fragment.
    out.push_back(static_cast<char>(0x80 | ((size >> 24) & 0x7F)));
    out.push_back(static_cast<char>(size >> 16));
    out.push_back(static_cast<char>(size >> 8));
    out.push_back(static_cast<char>(size));
    out.append(record);
    return socket.SendAll(out.data(), out.size(), deadline);
}

CallStatus RpcClient::Call(uint32_t procedure, std::string_view args, std::string* results,
                           net::Deadline deadline) {
    // Each call takes a fresh xid, starting one above the initial member value.
    const uint32_t xid = ++m_xid;
    XdrWriter call;
    call.U32(xid);
    call.U32(kMsgCall);
    call.U32(kRpcVersion);
    call.U32(m_program);
    call.U32(m_version);
    call.U32(procedure);
    // Flavour 0 with a zero-length body, for both credentials and verifier.
    call.U32(0);  // credentials: none
    call.U32(0);
    call.U32(0);  // verifier: none
    call.U32(0);
    std::string message = call.Take();
    message.append(args);
    net::NetStatus s = WriteRecord(m_socket, message, deadline);
    if (s == net::NetStatus::Timeout) return CallStatus::Timeout;
    if (s != net::NetStatus::Ok) return CallStatus::ConnectionLost;
    std::string record;
    while (true) {
        s = ReadRecord(m_socket, &record, deadline);
        if (s == net::NetStatus::Timeout) return CallStatus::Timeout;
        if (s == net::NetStatus::Error) return CallStatus::ProtocolError;
        if (s != net::NetStatus::Ok) return CallStatus::ConnectionLost;
        XdrReader r(record);
        const uint32_t replyXid = r.U32();
        // A record that is not a reply ends the call rather than being skipped.
        if (r.U32() != kMsgReply) return CallStatus::ProtocolError;
        // A reply is skipped only when its header was read whole. A truncated one reaches the next
        // check, where Ok() is false and the result is ProtocolError.
        if (r.Ok() && replyXid != xid) continue;  // a late reply to a call given up on
        // A denied reply counts as Rejected.
        if (r.U32() != kReplyAccepted) return r.Ok() ? CallStatus::Rejected : CallStatus::ProtocolError;
        r.U32();  // verifier flavour
        r.Opaque(400);
        const uint32_t stat = r.U32();
        if (!r.Ok()) return CallStatus::ProtocolError;
        // Any other accept status, such as kProcUnavail, is Rejected.
        if (stat != kSuccess) return CallStatus::Rejected;
        results->assign(r.Rest());
        return CallStatus::Ok;
    }
}

uint16_t QueryPortmapper(const std::string& host, uint32_t program, uint32_t version,
                         net::Deadline deadline) {
    net::TcpSocket socket;
    if (socket.Connect(host, kPortmapperPort, deadline) != net::NetStatus::Ok) return 0;
    RpcClient client(socket, kPortmapperProgram, kPortmapperVersion);
    XdrWriter args;
    args.U32(program);
    args.U32(version);
    args.U32(kProtoTcp);
    args.U32(0);
    std::string results;
    // The arguments are program, version, protocol and a port word that is sent as 0.
    if (client.Call(kPmapGetPort, args.Bytes(), &results, deadline) != CallStatus::Ok) return 0;
    XdrReader r(results);
    const uint32_t port = r.U32();
    // A portmapper answers 0 for an unregistered program, and that 0 is passed through as not
    // found.
    if (!r.Ok() || port > 65535) return 0;
    return static_cast<uint16_t>(port);
}

bool ParseCall(std::string_view record, CallHeader* header, std::string_view* args) {
    XdrReader r(record);
    header->xid = r.U32();
    // Reads after a failure return 0, so one check at 215 covers the other fields. The header
    // fields may already be filled when false is returned.
    if (r.U32() != kMsgCall || r.U32() != kRpcVersion) return false;
    header->program = r.U32();
    header->version = r.U32();
    header->procedure = r.U32();
    r.U32();
    r.Opaque(400);  // credentials
    r.U32();
    r.Opaque(400);  // verifier
    if (!r.Ok()) return false;
    *args = r.Rest();
    return true;
}

// Always an accepted reply with an empty verifier. The caller frames it with WriteRecord.
std::string MakeReply(uint32_t xid, AcceptStat status, std::string_view results) {
    XdrWriter w;
    w.U32(xid);
    w.U32(kMsgReply);
    w.U32(kReplyAccepted);
    w.U32(0);  // verifier: none
    w.U32(0);
    w.U32(status);
    std::string out = w.Take();
    out.append(results);
    return out;
}

}  // namespace tarvex::rpc
