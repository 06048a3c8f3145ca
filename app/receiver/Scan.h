#pragma once
// Trace acquisition: each tick of the run's timer fetches one data block from
// the receiver (IEEE 488.2 definite-length block of float32 levels), corrects
// the PK and QP levels, appends them to every channel's result buffer and
// hands them to the live graphs and live checks of the active channels.
//
// Blocks are read into buffers allocated once, with the sizes the program
// has always used, and decoded in place; nothing is allocated per block or
// per value. A block is never written or read past its buffer or past the
// bytes that arrived:
// - a block announcing more bytes than its buffer holds is drained from the
//   link and dropped, and the refusal is reported;
// - a value count the received bytes cannot hold is cut to the complete
//   PK/QP pairs that did arrive at their places, reported once per block;
// - a negative count, or a level beyond any receiver's range (|level| over
//   kLevelMost dB), refuses the block as damaged; a non-finite level is
//   replaced by its trace's previous one and counted in the result buffer;
// - more than 100000 values per trace is the fatal reading error that ends
//   the program.
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "receiver/AcquisitionHooks.h"
#include "receiver/visa/VisaTypes.h"

namespace tarvex {

class cMeasurementData;
class cReceiverLink;
class cResultBuffer;
class ILiveCheck;
class IMessages;

class cScan {
public:
    static constexpr uint32_t kScanBlockBytes = 80001;         // block buffer of ReadScanBlock
    static constexpr uint32_t kClickModeBlockBytes = 3250004;  // ClickModeBuffer
    static constexpr int32_t kFatalValueCount = 100000;        // more values per trace end the program
    static constexpr int32_t kArrayValues = 16021;             // sngMeasArray, ChannelValues: 0..16020
    // Values per trace (and channel) kept in those arrays and handed to the
    // live check; the result buffers and live graphs still get every value.
    static constexpr int32_t kArrayValuesPerTrace = 8010;
    // No receiver reports a level beyond this (dB); 3e38 and the like are damage.
    static constexpr float kLevelMost = 1000.0f;

    cScan(cMeasurementData& data, cReceiverLink& link, IMessages& messages, IProgramEnd& programEnd);
    ~cScan();
    cScan(const cScan&) = delete;
    cScan& operator=(const cScan&) = delete;

    // Channel 1..4; nullptr (the default) makes the calls go nowhere.
    void SetLiveGraph(int32_t channel, ILiveGraph* graph);
    void SetLiveCheck(int32_t channel, ILiveCheck* check);
    // nullptr (the default): no events to run, the remaining time never up.
    void SetRun(IAcquisitionRun* run) { m_run = run; }

    // The next click-mode block is thrown away; the run control sets it at
    // Start and Continue.
    bool DiscardFirstBlock = false;
    // A new run (Start, not Continue): a click-mode trace without values
    // repeats 0 dBuV again until that trace delivers one.
    void ForgetLastLevels() {
        m_lastPK.fill(0);
        m_lastQP.fill(0);
        for (auto& trace : m_lastRaw)
            std::fill(std::begin(trace), std::end(trace), 0.0f);
    }

    // Operation-status bit 9: the receiver has click-mode data.
    bool IsDataReady();
    // One time-domain fetch; true when the status byte could be read.
    bool ReadScanBlock();
    // One click-mode fetch; true when a block was taken over.
    bool ReadClickModeBlock();

    // The corrected values of the last block: PK at 0..m-1, QP at m..2m-1
    // with m = min(values per trace, kArrayValuesPerTrace).
    const float* sngMeasArray() const { return m_measArray->data(); }
    const float* ChannelValues(int32_t channel) const { return (*m_channelValues)[Slot(channel)].data(); }

    // The fatal reading error ended the program; every later fetch does nothing.
    bool Ended() const { return m_ended; }

private:
    struct Channel;
    using ValueArray = std::array<float, kArrayValues>;

    static size_t Slot(int32_t channel) { return channel >= 1 && channel <= 4 ? size_t(channel) : 0; }

    // Reads "#", d and the d digits; false (no data for this tick) unless
    // they give a byte count above 0.
    bool ReadBlockLength(uint32_t* length);
    // Reads a block of `length` bytes into `buffer` (of `capacity`): the
    // number of bytes received, or -1 when it was refused as too large.
    int64_t ReadBlockBytes(uint8_t* buffer, uint32_t capacity, uint32_t length, bool timeDomain,
                           ViStatus* status);
    // Complete PK/QP pairs in a block of `bytes` announcing `announced` values per trace.
    int32_t PairsInBlock(uint32_t bytes, int32_t announced, bool timeDomain);
    // The channels a block serves (up to four), in collection order.
    int32_t CollectChannels(bool timeDomain, Channel* out);
    // In the error shape of the fetch: time domain or click mode.
    void Report(bool timeDomain, const QString& text);
    void Fatal();
    // Checks the levels of one series of a block (`count` floats, every
    // `stride`th from `values`): a non-finite level is replaced in place by
    // the series' previous one (`last`, kept across blocks). Returns how many
    // were replaced, or -1 (with `beyond` set) for a level no receiver gives.
    static int64_t SanitizeSeries(uint8_t* values, int32_t count, int32_t stride, float& last, float* beyond);
    // Refuses a block whose values cannot be taken: false after saying why.
    bool LevelsUsable(bool timeDomain, uint8_t* values, int32_t count, int32_t stride, float* last,
                      int64_t* replaced);
    void DecodeScanBlock(uint32_t bytes);
    void DecodeClickModeBlock(uint32_t bytes);

    cMeasurementData& m_data;
    cReceiverLink& m_link;
    IMessages& m_messages;
    IProgramEnd& m_programEnd;
    IAcquisitionRun* m_run = nullptr;
    std::array<ILiveGraph*, 5> m_graphs{};
    std::array<ILiveCheck*, 5> m_checks{};
    bool m_ended = false;

    std::unique_ptr<uint8_t[]> m_scanBlock;
    std::unique_ptr<uint8_t[]> m_clickModeBlock;
    std::unique_ptr<ValueArray> m_measArray;
    std::unique_ptr<std::array<ValueArray, 5>> m_channelValues;  // index = channel
    std::unique_ptr<std::array<ValueArray, 5>> m_scratch;        // values past the arrays
    // The last PK and QP level each channel received, repeated for a
    // click-mode block that carries no values of a trace (0 before the first).
    std::array<float, 5> m_lastPK{}, m_lastQP{};
    // The last received (uncorrected) level of each lane and trace, which
    // stands in for a non-finite one: [0] PK, [1] QP; lane 0..3.
    float m_lastRaw[2][4] = {};
};

}  // namespace tarvex
