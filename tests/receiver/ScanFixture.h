/*
 * A cScan is driven against a program state that uses a FakeVisaLibrary session, with a VANT
 * receiver type and its own temporary folder. Every error report is collected while the test runs.
 * A test first calls UseChannels to choose one time-domain channel or four click-mode channels. It
 * may then call WatchChannels to attach recording graphs and checks, which append to one shared
 * CallLog, so the order of hook calls across channels can be compared. The payload builders write
 * raw blocks with little-endian integers and floats. PK and QP read back what the scan stored in
 * the result buffers.
 */
#pragma once
// A program state with result buffers on a fake VISA session, the recording
// hooks of trace acquisition, and builders for the two block layouts.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeVisaLibrary.h"
#include "ScriptedMessages.h"
#include "TestResultsBuilder.h"
#include "base/ErrorSink.h"
#include "data/ResultBuffer.h"
#include "evaluation/CheckClickLive.h"
#include "receiver/Scan.h"
#include "state/ProgramState.h"

namespace tarvex::test {

// Every call to a hook, in order, across all channels.
using CallLog = std::vector<std::string>;

class RecordingGraph : public ILiveGraph {
public:
    // Each hook call adds its kind and channel number to the shared log.
    RecordingGraph(int channel, CallLog& log) : m_channel(channel), m_log(log) {}
    void Draw_Graph_Limit() override { m_log.push_back("limit " + std::to_string(m_channel)); }
    void AddSampleLive(float pk, float qp) override {
        m_log.push_back("sample " + std::to_string(m_channel));
        // Samples are also kept per graph, as PK and QP pairs in arrival order.
        samples.emplace_back(pk, qp);
    }
    std::vector<std::pair<float, float>> samples;

private:
    int m_channel;
    CallLog& m_log;
};

class RecordingCheck : public ILiveCheck {
public:
    RecordingCheck(int channel, CallLog& log) : m_channel(channel), m_log(log) {}
    // Each call stores one block: the PK values followed by the QP values.
    void CheckClickLive(std::span<const float> pk, std::span<const float> qp) override {
        m_log.push_back("check " + std::to_string(m_channel));
        std::vector<float> block(pk.begin(), pk.end());
        block.insert(block.end(), qp.begin(), qp.end());
        blocks.push_back(block);
    }
    std::vector<std::vector<float>> blocks;  // the PK levels, then the QP levels

private:
    int m_channel;
    CallLog& m_log;
};

class RecordingRun : public IAcquisitionRun {
public:
    void ProcessEvents() override { ++events; }
    // Every question is counted, and the answer is whatever timeUp holds at that moment.
    bool RemainingTimeIsUp() override {
        ++asked;
        return timeUp;
    }
    void EndRunAtTimeUp() override { ++ended; }
    bool timeUp = false;
    int events = 0, asked = 0, ended = 0;
};

class RecordingEnd : public IProgramEnd {
public:
    void EndProgramNow() override { ++calls; }
    int calls = 0;
};

// "#", digit count, byte count, bytes.
inline std::string Definite(const std::string& payload) {
    const std::string length = std::to_string(payload.size());
    // For example, a 24-byte payload has the length "24", which is 2 digits, so it is sent as
    // "#224" followed by the 24 bytes.
    return "#" + std::to_string(length.size()) + length + payload;
}

inline void PutI32(std::string& s, size_t at, int32_t v) {
    // The lowest byte is written first whatever the host order, so 3 becomes 03 00 00 00. The
    // string must already hold four bytes at `at`.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

inline void PutFloat(std::string& s, size_t at, float v) {
    int32_t bits = 0;
    // The float's bit pattern is copied into an integer, so the value is written as its raw bit
    // pattern rather than converted.
    std::memcpy(&bits, &v, 4);
    PutI32(s, at, bits);
}

// Time-domain block: n, then PK values, then QP values, then `tail`.
inline std::string TimeDomainPayload(int32_t n, const std::vector<float>& pk, const std::vector<float>& qp,
                                     const std::string& tail = {}) {
    // The payload has a zeroed 24-byte header, with n at offset 4 and values from offset 24. With
    // two PK and two QP values, the size is 24 + 16 = 40 bytes, and QP starts at offset 32.
    std::string s(24 + 4 * (pk.size() + qp.size()), '\0');
    PutI32(s, 4, n);
    for (size_t i = 0; i < pk.size(); ++i)
        PutFloat(s, 24 + 4 * i, pk[i]);
    for (size_t i = 0; i < qp.size(); ++i)
        PutFloat(s, 24 + 4 * pk.size() + 4 * i, qp[i]);
    return s + tail;
}

// Click-mode block: n, the PK and QP counts, then n PK and n QP values
// interleaved by channel.
inline std::string ClickModePayload(int32_t n, int32_t pkCount, int32_t qpCount, const std::vector<float>& pk,
                                    const std::vector<float>& qp) {
    std::string s = TimeDomainPayload(n, pk, qp);
    // This is the time-domain layout, with the PK count written at offset 8 and the QP count at
    // offset 12.
    PutI32(s, 8, pkCount);
    PutI32(s, 12, qpCount);
    return s;
}

class ScanFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The observer is installed first, so reports made during setup are also collected.
        SetReportObserver([this](const ErrorReport& r) { reports.push_back(r); });
        state.TempFolder = m_dir.path();
        state.Visa = fake;
        state.VisaSession = FakeVisaLibrary::kSession;
        state.ReceiverType = kReceiverVant;
        // The scan asks `run` for events and for the time limit.
        scan.SetRun(&run);
    }
    void TearDown() override { SetReportObserver(nullptr); }

    // One channel (time domain) or four (click mode), all active, buffers ready.
    void UseChannels(int32_t count) {
        cMeasSettings& s = state.g_MeasSettings;
        // Only a count of exactly 4 gives click mode; any other count gives the time domain with
        // MCM off.
        s.MCM = count == 4;
        s.SetToDefault();
        MakeResultBuffers(state);
        // All four buffers are reset, even when only channel 1 is used.
        for (int32_t c = 1; c <= 4; ++c)
            state.g_ResultBuffer[c]->ResetBuffer();
    }
    // Recording graphs and checks on channels 1..4 (only active ones are called).
    void WatchChannels() {
        for (int c = 1; c <= 4; ++c) {
            // Each graph and check is owned by a unique_ptr, so the pointers handed to the scan
            // stay valid when the vectors grow.
            graphs.push_back(std::make_unique<RecordingGraph>(c, calls));
            checks.push_back(std::make_unique<RecordingCheck>(c, calls));
            scan.SetLiveGraph(c, graphs.back().get());
            scan.SetLiveCheck(c, checks.back().get());
        }
    }
    std::vector<float> PK(int32_t channel) { return Read(channel, true); }
    std::vector<float> QP(int32_t channel) { return Read(channel, false); }
    std::vector<std::string> ReportTexts() const {
        std::vector<std::string> out;
        for (const auto& r : reports)
            out.push_back(r.text.toStdString());
        return out;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeVisaLibrary> fake = std::make_shared<FakeVisaLibrary>();
    cProgramState state;
    StdScriptedMessages messages;
    RecordingEnd programEnd;
    RecordingRun run;
    // Members are built in declaration order. The state, the messages and programEnd therefore
    // exist before the scan takes references to them, and these fields must stay above `scan`.
    cScan scan{state, state, messages, programEnd};
    CallLog calls;
    std::vector<std::unique_ptr<RecordingGraph>> graphs;
    std::vector<std::unique_ptr<RecordingCheck>> checks;
    std::vector<ErrorReport> reports;

private:
    std::vector<float> Read(int32_t channel, bool pk) {
        cResultBuffer& b = *state.g_ResultBuffer[channel];
        // Values are four-byte floats, so a file length of 40 bytes gives room for 10 of them.
        std::vector<float> out(
            static_cast<size_t>((pk ? b.PKFileLength() : b.FileLength(cResultBuffer::Trace::QP)) / 4));
        const int64_t got =
            pk ? b.ReadPKBlock(0, out.data(), static_cast<int64_t>(out.size()))
               : b.ReadBlock(cResultBuffer::Trace::QP, 0, out.data(), static_cast<int64_t>(out.size()));
        // The vector is shrunk to the count the buffer actually returned.
        out.resize(static_cast<size_t>(got));
        return out;
    }
};

}  // namespace tarvex::test
