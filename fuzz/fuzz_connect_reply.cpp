// The identification and option replies come from the instrument: whatever
// they hold (and whatever status the VISA calls end in), Connect must decide
// without crashing and never read past its 100-byte buffers.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/UserInterface.h"
#include "receiver/Connect.h"
#include "receiver/visa/VisaLibrary.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;

// Input layout: one byte choosing the statuses, then the identification
// reply, a 0 byte, then the option reply.
class FuzzVisa final : public VisaLibrary {
public:
    // The control byte sets each status. Bit 0 fails the resource manager, bit 1 fails viOpen, bit
    // 2 fails viSetAttribute, bit 3 fails viWrite, and bits 4–5 pick the read status. For example,
    // 0x23 fails the first two and makes reads time out.
    FuzzVisa(uint8_t control, std::string idn, std::string opt)
        : m_control(control), m_idn(std::move(idn)), m_opt(std::move(opt)) {}

    ViStatus viOpenDefaultRM(ViSession* rm) override {
        *rm = 1;
        return (m_control & 1) ? VI_ERROR_SYSTEM_ERROR : VI_SUCCESS;
    }
    ViStatus viOpen(ViSession, const char*, uint32_t, uint32_t, ViSession* vi) override {
        *vi = (m_control & 2) ? 0 : 2;
        return (m_control & 2) ? VI_ERROR_RSRC_NFOUND : VI_SUCCESS;
    }
    ViStatus viClose(ViSession) override { return VI_SUCCESS; }
    ViStatus viSetAttribute(ViSession vi, ViAttr, ViAttrState) override {
        // Only session 2, the one a successful viOpen gives, is accepted, and only while bit 2 is
        // clear.
        return vi == 2 && !(m_control & 4) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
    }
    ViStatus viWrite(ViSession, const uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        // Remembers the command so that viRead can choose the reply. The full count is reported
        // even when the status is an error.
        m_last.assign(reinterpret_cast<const char*>(buffer), count);
        *returnCount = count;
        return (m_control & 8) ? VI_ERROR_CONN_LOST : VI_SUCCESS;
    }
    ViStatus viRead(ViSession, uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        // Aborting makes the fuzzer record any request larger than Connect's buffers as a crash.
        if (count > 100) std::abort();  // Connect's buffers hold 100 bytes
        // Only an exact "*OPT?" gets the option reply. Any other command gets the identification
        // reply.
        const std::string& reply = m_last == "*OPT?" ? m_opt : m_idn;
        // Copies at most count bytes and adds no terminator. Connect must cope with a reply that
        // fills the buffer.
        const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(reply.size()));
        std::memcpy(buffer, reply.data(), n);
        *returnCount = n;
        static const ViStatus statuses[] = {VI_SUCCESS, VI_SUCCESS_MAX_CNT, VI_ERROR_TMO, VI_ERROR_IO};
        // For example, control 0x30 gives index 3, which is VI_ERROR_IO.
        return statuses[(m_control >> 4) & 3];
    }
    ViStatus viReadSTB(ViSession, uint16_t* status) override {
        *status = 0;
        return VI_SUCCESS;
    }
    ViStatus viGpibControlREN(ViSession, uint16_t) override { return VI_SUCCESS; }
    std::string Name() const override { return "fuzz"; }

private:
    uint8_t m_control;
    std::string m_idn;
    std::string m_opt;
    std::string m_last;
};

// Answers every message box with OK and cancels every file dialog, so Connect never waits for a
// user.
class SilentMessages final : public IMessages {
public:
    int32_t MsgBox(const QString&, int32_t, const QString&) override { return kResultOk; }
    std::optional<QString> GetOpenFileName(const QString&, const QString&, const QString&) override {
        return {};
    }
    std::optional<QString> GetSaveFileName(const QString&, const QString&, const QString&) override {
        return {};
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Error reports would go to the user's log; a folder that cannot exist keeps them out.
    setenv("XDG_STATE_HOME", "/dev/null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no control byte.
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The replies are split at the first 0 byte. For bytes {0x00, 'A', 0, 'B'}, control is 0, idn
    // is "A" and opt is "B". Without a 0 byte, opt is empty.
    const size_t split = rest.find('\0');
    const std::string idn = rest.substr(0, split);
    const std::string opt = split == std::string::npos ? std::string() : rest.substr(split + 1);
    cProgramState state;
    state.Visa = std::make_shared<FuzzVisa>(data[0], idn, opt);
    SilentMessages messages;
    Connect(state, state.g_MeasSettings, messages, QStringLiteral("TCPIP::127.0.0.1::INSTR"));
    // Whatever the replies held, Connect must leave a receiver type within 0..4.
    if (state.ReceiverType < 0 || state.ReceiverType > 4) std::abort();
    const double exact = state.g_MeasSettings.ExactMeasTime_us();
    // The exact measurement time must end at one of the three known values, and any other value
    // counts as a crash.
    if (exact != 500.0 && exact != 499.973 && exact != 491.699) std::abort();
    CloseReceiver(state);
    return 0;
}
