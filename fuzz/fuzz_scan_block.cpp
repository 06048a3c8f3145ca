// The receiver's data blocks come from outside: whatever the header, the
// counts and the bytes hold, and however a read ends, trace acquisition must
// neither crash, hang nor read or write outside its buffers, and must keep
// the PK and QP files of every channel the same length.
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "receiver/Scan.h"
#include "receiver/visa/VisaLibrary.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;

// Input layout: a control byte (fetch kind, channels, discard flag, how a
// short read ends), the status byte, then the byte stream every read takes
// its bytes from, in order.
class FuzzVisa final : public VisaLibrary {
public:
    FuzzVisa(uint8_t control, uint8_t stb, const uint8_t* data, size_t size)
        : m_control(control), m_stb(stb), m_data(data), m_size(size) {}

    ViStatus viOpenDefaultRM(ViSession* rm) override {
        *rm = 1;
        return VI_SUCCESS;
    }
    ViStatus viOpen(ViSession, const char*, uint32_t, uint32_t, ViSession* vi) override {
        *vi = 2;
        return VI_SUCCESS;
    }
    ViStatus viClose(ViSession) override { return VI_SUCCESS; }
    ViStatus viSetAttribute(ViSession, ViAttr, ViAttrState) override { return VI_SUCCESS; }
    ViStatus viWrite(ViSession, const uint8_t*, uint32_t count, uint32_t* returnCount) override {
        *returnCount = count;
        return VI_SUCCESS;
    }
    ViStatus viRead(ViSession, uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        if (count > cScan::kClickModeBlockBytes) std::abort();  // no read asks for more than a buffer
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, m_size - m_pos));
        // Touch both ends of the room the caller claims: ASan catches a lie.
        if (count > 0) buffer[0] = buffer[count - 1] = 0xA5;
        std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        *returnCount = n;
        if (n == count) return VI_SUCCESS_MAX_CNT;
        static const ViStatus endings[] = {VI_SUCCESS, VI_ERROR_TMO, VI_ERROR_CONN_LOST,
                                           VI_SUCCESS_TERM_CHAR};
        return endings[(m_control >> 5) & 3];
    }
    ViStatus viReadSTB(ViSession, uint16_t* status) override {
        *status = m_stb;
        return VI_SUCCESS;
    }
    ViStatus viGpibControlREN(ViSession, uint16_t) override { return VI_SUCCESS; }
    std::string Name() const override { return "fuzz"; }

private:
    uint8_t m_control;
    uint8_t m_stb;
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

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

class NoEnd final : public IProgramEnd {
public:
    void EndProgramNow() override {}
};

// One program state for the whole run; the sample files are renewed when they grow large.
struct Fixture {
    Fixture() {
        state.TempFolder = dir.path();
        state.g_MeasSettings.MCM = true;
        state.g_MeasSettings.SetToDefault();
        state.CreateResultBuffers();
        for (int32_t c = 1; c <= 4; ++c) {
            state.g_ResultBuffer[c]->InitBuffer(c, 150);
            state.g_ResultBuffer[c]->ResetBuffer();
        }
    }
    QTemporaryDir dir;
    cProgramState state;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Error reports would go to the user's log; a folder that cannot exist keeps them out.
    setenv("XDG_STATE_HOME", "/dev/null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static Fixture f;
    cProgramState& state = f.state;
    const uint8_t control = data[0];
    state.Visa = std::make_shared<FuzzVisa>(control, data[1], data + 2, size - 2);
    state.VisaSession = 2;
    cMeasSettings& s = state.g_MeasSettings;
    // Bits 2-3: one to four channels; bit 4: channel 2 inactive.
    while (s.ChannelCount() > 1 + ((control >> 2) & 3))
        s.ChannelSettings.pop_back();
    while (s.ChannelCount() < 1 + ((control >> 2) & 3)) {
        s.ChannelSettings.push_back(std::make_unique<cChannelMeasSettings>());
        s.ChannelSettings.back()->lngIndex = s.ChannelCount();
    }
    if (s.ChannelCount() >= 2) s.GetChannelMeasSetting(2).blnActive = !(control & 16);
    if (f.state.g_ResultBuffer[1]->PKFileLength() > (64 << 20)) {
        for (int32_t c = 1; c <= 4; ++c)
            state.g_ResultBuffer[c]->ResetBuffer();
    }
    // One fetch object for the run (its buffers are large); a new one after
    // the fatal error has ended the old one.
    static SilentMessages messages;
    static NoEnd end;
    static auto scan = std::make_unique<cScan>(state, state, messages, end);
    if (scan->Ended()) scan = std::make_unique<cScan>(state, state, messages, end);
    scan->DiscardFirstBlock = control & 2;
    if (control & 1) {
        if (control & 128) scan->IsDataReady();
        scan->ReadClickModeBlock();
    } else {
        scan->ReadScanBlock();
    }
    for (int32_t c = 1; c <= 4; ++c) {
        if (state.g_ResultBuffer[c]->PKFileLength() !=
            state.g_ResultBuffer[c]->FileLength(cResultBuffer::Trace::QP))
            std::abort();
    }
    return 0;
}
