// Decoding the receiver's data blocks: the largest click-mode block (8010
// values per trace and channel, four channels) and the largest time-domain
// block (9997 values per trace, all its 80001-byte buffer holds), fetched
// through a VISA session that hands out a prepared reply, corrected and
// appended to the result buffers.
// Counters: ns_per_value, the whole fetch per PK or QP value (wall clock;
// cpu_ns_per_value the thread's CPU time for it); raw_ns_per_value,
// the baseline measured in the same iterations: copying the block's bytes
// into a buffer of its size, which any fetch must do; x_raw = ns_per_value /
// raw_ns_per_value; values per block. The "LiveGraphs" variants attach a live
// graph to every channel, which makes the fetch hand over sample by sample.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchCpuTime.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "receiver/Scan.h"
#include "receiver/ScpiCommands.h"
#include "receiver/visa/VisaLibrary.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;

// Hands out one prepared reply to every query.
class ReplyVisa final : public VisaLibrary {
public:
    explicit ReplyVisa(std::string reply) : m_reply(std::move(reply)) {}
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
    ViStatus viWrite(ViSession, const uint8_t*, uint32_t count, uint32_t* written) override {
        m_pos = 0;
        *written = count;
        return VI_SUCCESS;
    }
    ViStatus viRead(ViSession, uint8_t* buffer, uint32_t count, uint32_t* got) override {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, m_reply.size() - m_pos));
        std::memcpy(buffer, m_reply.data() + m_pos, n);
        m_pos += n;
        *got = n;
        return n == count ? VI_SUCCESS_MAX_CNT : VI_SUCCESS;
    }
    ViStatus viReadSTB(ViSession, uint16_t* status) override {
        *status = 0x80;
        return VI_SUCCESS;
    }
    ViStatus viGpibControlREN(ViSession, uint16_t) override { return VI_SUCCESS; }
    std::string Name() const override { return "bench"; }

private:
    std::string m_reply;
    size_t m_pos = 0;
};

class CountingGraph final : public ILiveGraph {
public:
    void Draw_Graph_Limit() override {}
    void AddSampleLive(float pk, float) override { sum += pk; }
    double sum = 0;
};

class NoEnd final : public IProgramEnd {
public:
    void EndProgramNow() override {}
};

void PutI32(std::string& s, size_t at, int32_t v) {
    std::memcpy(&s[at], &v, 4);  // little-endian hosts only, as the benchmarks run
}

// A block of `n` values per trace with levels from 20 to 100 dBuV.
std::string Block(int32_t n, bool click) {
    std::string payload(24 + 8 * static_cast<size_t>(n) + (click ? 0 : 1), '\0');
    PutI32(payload, 4, n);
    if (click) {
        PutI32(payload, 8, n);
        PutI32(payload, 12, n);
    }
    for (int32_t i = 0; i < 2 * n; ++i) {
        const float level = 20 + static_cast<float>(i % 800) * 0.1f;
        std::memcpy(&payload[24 + 4 * static_cast<size_t>(i)], &level, 4);
    }
    const std::string length = std::to_string(payload.size());
    return "#" + std::to_string(length.size()) + length + payload;
}

void Fetch(benchmark::State& st, bool click, bool liveGraphs) {
    const int32_t n =
        click ? 4 * cScan::kArrayValuesPerTrace : static_cast<int32_t>((cScan::kScanBlockBytes - 24) / 8);
    const std::string reply = Block(n, click);
    QTemporaryDir dir;
    cProgramState state;
    state.TempFolder = dir.path();
    state.g_MeasSettings.MCM = click;
    state.g_MeasSettings.SetToDefault();
    state.g_MeasSettings.Correction = 1.5;
    state.CreateResultBuffers();
    auto resetBuffers = [&] {
        for (int32_t c = 1; c <= 4; ++c) {
            state.g_ResultBuffer[c]->InitBuffer(c, 150);
            state.g_ResultBuffer[c]->ResetBuffer();
        }
    };
    resetBuffers();
    state.Visa = std::make_shared<ReplyVisa>(reply);
    state.VisaSession = 2;
    ConsoleMessages messages;
    NoEnd end;
    cScan scan(state, state, messages, end);
    CountingGraph graphs[5];
    if (liveGraphs) {
        for (int32_t c = 1; c <= 4; ++c)
            scan.SetLiveGraph(c, &graphs[c]);
    }
    // The baseline: the block's bytes copied into a buffer of the fetch's size.
    std::vector<uint8_t> raw(click ? cScan::kClickModeBlockBytes : cScan::kScanBlockBytes);
    const size_t header = reply.find_first_not_of("#0123456789");
    const size_t blockBytes = reply.size() - header;
    const double values = 2.0 * n;
    double op = 0, copy = 0, cpu = 0;
    int64_t sinceReset = 0;
    for (auto _ : st) {
        const double c0 = bench::ThreadCpuSeconds();
        const auto t0 = Clock::now();
        const bool ok = click ? scan.ReadClickModeBlock() : scan.ReadScanBlock();
        const auto t1 = Clock::now();
        cpu += bench::ThreadCpuSeconds() - c0;
        std::memcpy(raw.data(), reply.data() + header, blockBytes);
        benchmark::DoNotOptimize(raw.data());
        const auto t2 = Clock::now();
        if (!ok) st.SkipWithError("the block was not taken");
        const double o = std::chrono::duration<double>(t1 - t0).count();
        op += o;
        copy += std::chrono::duration<double>(t2 - t1).count();
        st.SetIterationTime(o);
        // Keep the sample files from growing without end (about 64 MB each).
        if (++sinceReset * n * 4 > (int64_t{64} << 20)) {
            resetBuffers();
            sinceReset = 0;
        }
    }
    const double iterations = static_cast<double>(st.iterations());
    st.counters["ns_per_value"] = op / iterations / values * 1e9;
    st.counters["cpu_ns_per_value"] = cpu / iterations / values * 1e9;
    st.counters["raw_ns_per_value"] = copy / iterations / values * 1e9;
    st.counters["x_raw"] = op / copy;
    st.counters["values"] = values;
}

void BM_ClickModeBlock(benchmark::State& st) {
    Fetch(st, true, false);
}
void BM_ClickModeBlockLiveGraphs(benchmark::State& st) {
    Fetch(st, true, true);
}
void BM_TimeDomainBlock(benchmark::State& st) {
    Fetch(st, false, false);
}
void BM_TimeDomainBlockLiveGraphs(benchmark::State& st) {
    Fetch(st, false, true);
}

}  // namespace

BENCHMARK(BM_ClickModeBlock)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickModeBlockLiveGraphs)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimeDomainBlock)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimeDomainBlockLiveGraphs)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
