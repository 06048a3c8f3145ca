#pragma once
// The part of ONC RPC (RFC 5531) that the VXI-11 core channel and the
// portmapper query need: XDR of integers and opaque data, record marking on
// TCP, and calls with authentication "none". Shared by the client and by
// the receiver simulator's server.
#include <cstdint>
#include <string>
#include <string_view>

#include "receiver/visa/NetSocket.h"

namespace tarvex::rpc {

inline constexpr uint32_t kRpcVersion = 2;
inline constexpr uint32_t kMsgCall = 0;
inline constexpr uint32_t kMsgReply = 1;
inline constexpr uint32_t kReplyAccepted = 0;
inline constexpr uint32_t kReplyDenied = 1;
enum AcceptStat : uint32_t {
    kSuccess = 0,
    kProgUnavail = 1,
    kProgMismatch = 2,
    kProcUnavail = 3,
    kGarbageArgs = 4,
    kSystemErr = 5
};

// Portmapper, version 2, on port 111.
inline constexpr uint16_t kPortmapperPort = 111;
inline constexpr uint32_t kPortmapperProgram = 100000;
inline constexpr uint32_t kPortmapperVersion = 2;
inline constexpr uint32_t kPmapSet = 1;
inline constexpr uint32_t kPmapUnset = 2;
inline constexpr uint32_t kPmapGetPort = 3;
inline constexpr uint32_t kProtoTcp = 6;

// A record larger than this is refused rather than buffered.
inline constexpr size_t kMaxRecordSize = 16u << 20;

class XdrWriter {
public:
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Bool(bool v) { U32(v ? 1 : 0); }
    // Variable-length opaque data or string: length, bytes, padding to 4.
    void Opaque(std::string_view bytes);
    const std::string& Bytes() const { return m_buf; }
    std::string Take() { return std::move(m_buf); }

private:
    std::string m_buf;
};

// Reads XDR from a buffer; a short or malformed buffer sets Ok() false and
// every later read yields 0 / empty.
class XdrReader {
public:
    explicit XdrReader(std::string_view data) : m_data(data) {}
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    bool Bool() { return U32() != 0; }
    // Opaque data of at most `maxSize` bytes; longer is a protocol error.
    std::string Opaque(size_t maxSize);
    // The rest of the buffer, unread.
    std::string_view Rest() const { return m_data.substr(m_pos); }
    bool Ok() const { return m_ok; }

private:
    std::string_view m_data;
    size_t m_pos = 0;
    bool m_ok = true;
};

// One record: its fragments joined. Closed/Timeout/Error as the socket says;
// Error also for a record above kMaxRecordSize.
net::NetStatus ReadRecord(net::TcpSocket& socket, std::string* record, net::Deadline deadline);
net::NetStatus WriteRecord(net::TcpSocket& socket, std::string_view record, net::Deadline deadline);

enum class CallStatus { Ok, Timeout, ConnectionLost, Rejected, ProtocolError };

// A client of one program and version over one TCP connection.
class RpcClient {
public:
    RpcClient(net::TcpSocket& socket, uint32_t program, uint32_t version)
        : m_socket(socket), m_program(program), m_version(version) {}
    // Sends the call and waits for its reply; replies to earlier calls that
    // arrive late (after their caller gave up) are skipped. On Ok `results`
    // holds the procedure's XDR results.
    CallStatus Call(uint32_t procedure, std::string_view args, std::string* results, net::Deadline deadline);

private:
    net::TcpSocket& m_socket;
    uint32_t m_program;
    uint32_t m_version;
    uint32_t m_xid = 0x7A560000u;
};

// The TCP port of a program at `host`, asked of its portmapper; 0 when it is
// not registered or the portmapper does not answer.
uint16_t QueryPortmapper(const std::string& host, uint32_t program, uint32_t version, net::Deadline deadline);

// A parsed call (server side).
struct CallHeader {
    uint32_t xid = 0;
    uint32_t program = 0;
    uint32_t version = 0;
    uint32_t procedure = 0;
};
// Parses the call header and skips the credentials; `args` receives the rest.
bool ParseCall(std::string_view record, CallHeader* header, std::string_view* args);
// An accepted reply with the given status and results.
std::string MakeReply(uint32_t xid, AcceptStat status, std::string_view results = {});

}  // namespace tarvex::rpc
