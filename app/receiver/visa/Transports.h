#pragma once
// The instrument links of the built-in VISA implementation. Each operation
// runs under one deadline taken from the session's I/O time-out and ends in
// a VISA status; nothing throws.
#include <cstdint>
#include <memory>
#include <string>

#include "receiver/visa/NetSocket.h"
#include "receiver/visa/ResourceString.h"
#include "receiver/visa/VisaTypes.h"

namespace tarvex {

class Transport {
public:
    virtual ~Transport() = default;
    virtual ViStatus Write(const uint8_t* data, uint32_t count, uint32_t* written, uint32_t timeoutMs) = 0;
    // Reads up to `count` bytes; ends early at the end of a response message.
    virtual ViStatus Read(uint8_t* buffer, uint32_t count, uint32_t* received, uint32_t timeoutMs) = 0;
    virtual ViStatus ReadStb(uint16_t* stb, uint32_t timeoutMs) = 0;
    virtual ViStatus GoToLocal(uint32_t timeoutMs) = 0;
    // Drops every answer the device still owes or has sent unread, so that
    // the next read gets the answer to the next question.
    virtual ViStatus Clear(uint32_t timeoutMs) = 0;
};

// Opens the link a parsed resource names. GPIB and other interfaces have no
// built-in link and give VI_ERROR_RSRC_NFOUND, as a vendor library does for
// a resource it does not know.
ViStatus OpenTransport(const VisaResource& resource, std::unique_ptr<Transport>* transport);

// Finds where a response message ends in a byte stream: at the newline that
// ends it, but never inside a definite-length block ("#", digit, length,
// bytes), whose data may hold any byte.
class MessageEndScanner {
public:
    // True when `c` is the newline that ends the message.
    bool Take(unsigned char c);
    void Reset() { m_state = State::ElementStart; }

private:
    enum class State { ElementStart, Text, Hash, LengthDigits, Block };
    bool TakeText(unsigned char c);
    State m_state = State::ElementStart;
    int m_digitsLeft = 0;
    uint64_t m_blockLeft = 0;
};

// How long opening a LAN link may take.
inline constexpr int64_t kOpenTimeoutMs = 5000;

}  // namespace tarvex
