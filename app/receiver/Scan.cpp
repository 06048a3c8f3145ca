#include "receiver/Scan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "evaluation/CheckClickLive.h"
#include "receiver/ScpiCommands.h"
#include "receiver/VisaIO.h"
#include "receiver/visa/ReceiverLink.h"
#include "receiver/visa/VisaLibrary.h"

namespace tarvex {
namespace {

// Error number of the block refusals in the time-domain error shape.
constexpr long kBlockErrorNumber = 2001;
constexpr uint16_t kStatusByteData = 0x80;  // operation summary: data to fetch
constexpr int32_t kOperationData = 512;     // operation status bit 9
constexpr uint32_t kHeaderDigitsMax = 9;
constexpr int32_t kReplyBuffer = 100;
constexpr int32_t kOperationReplyBytes = 4;
constexpr int64_t kValuesOffset = 24;
constexpr int32_t kClickModeChannels = 4;  // the click-mode block interleaves four channels

// Little-endian fields of a block, wherever they lie in the buffer.
inline uint32_t LoadU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline int32_t LoadI32(const uint8_t* p) {
    return static_cast<int32_t>(LoadU32(p));
}
inline float LoadFloat(const uint8_t* p) {
    return std::bit_cast<float>(LoadU32(p));
}

// Received level + global correction + channel correction, stored as Single.
inline float Corrected(float level, double correction, double channelCorrection) {
    return static_cast<float>(static_cast<double>(level) + correction + channelCorrection);
}

// `count` consecutive levels from `source`, corrected into `out`.
void DecodeLevels(const uint8_t* source, int32_t count, double correction, double channelCorrection,
                  float* out) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Four at a time, the same double additions in the same order as one at
    // a time (SSE2 hosts are little-endian, as the block is).
    const __m128d a = _mm_set1_pd(correction), b = _mm_set1_pd(channelCorrection);
    for (; i + 4 <= count; i += 4) {
        const __m128 f = _mm_loadu_ps(reinterpret_cast<const float*>(source + 4 * static_cast<size_t>(i)));
        const __m128d low = _mm_add_pd(_mm_add_pd(_mm_cvtps_pd(f), a), b);
        const __m128d high = _mm_add_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), a), b);
        _mm_storeu_ps(out + i, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
    }
#endif
    for (; i < count; ++i)
        out[i] = Corrected(LoadFloat(source + 4 * static_cast<size_t>(i)), correction, channelCorrection);
}

// `rows` rows of four levels (one per channel) from `source`; level c of
// row k, corrected with channel c's correction, goes to out[c][k].
void DecodeRows(const uint8_t* source, int32_t rows, double correction, const double (&channelCorrection)[4],
                float* const (&out)[4]) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128d a = _mm_set1_pd(correction);
    const __m128d b01 = _mm_set_pd(channelCorrection[1], channelCorrection[0]);
    const __m128d b23 = _mm_set_pd(channelCorrection[3], channelCorrection[2]);
    auto row = [&](int32_t r) {
        const __m128 f = _mm_loadu_ps(reinterpret_cast<const float*>(source + 16 * static_cast<size_t>(r)));
        const __m128d low = _mm_add_pd(_mm_add_pd(_mm_cvtps_pd(f), a), b01);
        const __m128d high = _mm_add_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), a), b23);
        return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    };
    for (; k + 4 <= rows; k += 4) {
        __m128 r0 = row(k), r1 = row(k + 1), r2 = row(k + 2), r3 = row(k + 3);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);  // now one channel per register
        _mm_storeu_ps(out[0] + k, r0);
        _mm_storeu_ps(out[1] + k, r1);
        _mm_storeu_ps(out[2] + k, r2);
        _mm_storeu_ps(out[3] + k, r3);
    }
#endif
    for (; k < rows; ++k) {
        for (size_t c = 0; c < 4; ++c)
            out[c][k] = Corrected(LoadFloat(source + 16 * static_cast<size_t>(k) + 4 * c), correction,
                                  channelCorrection[c]);
    }
}

// The two halves of a value array of `count` PK levels followed by `count` QP levels.
std::span<const float> Pk(const float* values, int32_t count) {
    return {values, static_cast<size_t>(count)};
}
std::span<const float> Qp(const float* values, int32_t count) {
    return {values + count, static_cast<size_t>(count)};
}

// Reads straight from the session: the block bytes do not go through
// VisaRead's reply-buffer rules, and the caller needs how many arrived.
ViStatus ReadRaw(cReceiverLink& link, uint8_t* buffer, uint32_t count, uint32_t* got) {
    *got = 0;
    if (link.VisaSession == 0 || !link.Visa) return VI_ERROR_INV_OBJECT;
    const ViStatus s = link.Visa->viRead(link.VisaSession, buffer, count, got);
    *got = std::min(*got, count);  // a library that reports more than it was given room for
    NoteLinkStatus(link, s);
    return s;
}

}  // namespace

void ExitProcessNow::EndProgramNow() {
    std::fflush(nullptr);
    std::exit(EXIT_FAILURE);
}

// What a block does for one channel: where its values go and who hears of them.
struct cScan::Channel {
    int32_t number = 0;
    cResultBuffer* buffer = nullptr;
    double correction = 0;        // the channel's dblChannelCorrection
    ILiveGraph* graph = nullptr;  // only for an active channel
    ILiveCheck* check = nullptr;  // only for an active channel
};

cScan::cScan(cMeasurementData& data, cReceiverLink& link, IMessages& messages, IProgramEnd& programEnd)
    : m_data(data),
      m_link(link),
      m_messages(messages),
      m_programEnd(programEnd),
      m_scanBlock(new uint8_t[kScanBlockBytes]),
      m_clickModeBlock(new uint8_t[kClickModeBlockBytes]),
      m_measArray(std::make_unique<ValueArray>()),
      m_channelValues(std::make_unique<std::array<ValueArray, 5>>()),
      m_scratch(std::make_unique<std::array<ValueArray, 5>>()) {
    m_measArray->fill(0);
    for (auto& a : *m_channelValues)
        a.fill(0);
}

cScan::~cScan() = default;

void cScan::SetLiveGraph(int32_t channel, ILiveGraph* graph) {
    if (Slot(channel) != 0) m_graphs[Slot(channel)] = graph;
}

void cScan::SetLiveCheck(int32_t channel, ILiveCheck* check) {
    if (Slot(channel) != 0) m_checks[Slot(channel)] = check;
}

void cScan::Report(bool timeDomain, const QString& text) {
    if (timeDomain) {
        ReportNumberBlock(kBlockErrorNumber, text);
    } else {
        ReportPlain(text);
    }
}

void cScan::Fatal() {
    m_messages.MsgBox(QStringLiteral("Error while reading data from device. Program will quit."),
                      kMsgExclamation, QStringLiteral("Reading error"));
    m_ended = true;
    m_programEnd.EndProgramNow();
}

bool cScan::IsDataReady() {
    if (m_ended) return false;
    VisaWrite(m_link, scpi::kOperationEventQuery);
    uint8_t reply[kReplyBuffer];
    std::memset(reply, ' ', sizeof reply);
    const uint32_t got = VisaReadBytes(m_link, reply, sizeof reply, kOperationReplyBytes);
    // Only an answer of one integer is this question's; anything else (a
    // late data block, a text) says nothing about new data.
    const std::optional<int64_t> value =
        IntegerReply(QByteArrayView(reinterpret_cast<const char*>(reply), static_cast<qsizetype>(got)));
    return value && (*value & kOperationData) != 0;
}

bool cScan::ReadBlockLength(uint32_t* length) {
    *length = 0;
    uint8_t head[2];
    if (VisaReadBytes(m_link, head, sizeof head, 2) < 2) return false;
    // A definite-length block starts with '#': any other answer is not the
    // block asked for (a late answer of an earlier question).
    if (head[0] != '#') {
        m_link.ClearBeforeNext = true;
        return false;
    }
    const int32_t digits = head[1] >= '1' && head[1] <= '9' ? head[1] - '0' : 0;
    if (digits <= 0) return false;
    uint8_t count[kHeaderDigitsMax];
    if (VisaReadBytes(m_link, count, sizeof count, digits) < static_cast<uint32_t>(digits)) return false;
    uint32_t value = 0;  // at most nine digits: no overflow
    for (int32_t i = 0; i < digits; ++i) {
        if (count[i] < '0' || count[i] > '9') return false;
        value = value * 10 + (count[i] - '0');
    }
    *length = value;
    return value > 0;
}

int64_t cScan::ReadBlockBytes(uint8_t* buffer, uint32_t capacity, uint32_t length, bool timeDomain,
                              ViStatus* status) {
    uint32_t got = 0;
    if (length > capacity) {
        // Refused: the bytes are taken off the link through the buffer, a
        // buffer's worth at a time, so the next exchange starts clean.
        uint32_t left = length;
        while (left > 0) {
            const uint32_t want = std::min(left, capacity);
            const ViStatus s = ReadRaw(m_link, buffer, want, &got);
            left -= got;
            if (s < 0 || got < want) break;
        }
        Report(timeDomain,
               QStringLiteral("Data block of %1 bytes refused: larger than its buffer of %2 bytes")
                   .arg(length)
                   .arg(capacity));
        return -1;
    }
    *status = ReadRaw(m_link, buffer, length, &got);
    m_link.VisaStatus = *status;
    return got;
}

int32_t cScan::PairsInBlock(uint32_t bytes, int32_t announced, bool timeDomain) {
    // PK value i lies at 24 + 4i, QP value i at 24 + 4n + 4i: a pair counts
    // when its QP value arrived (its PK value then did too).
    const int64_t room = (static_cast<int64_t>(bytes) - kValuesOffset - 4 * int64_t{announced}) / 4;
    const int32_t pairs = static_cast<int32_t>(std::clamp<int64_t>(room, 0, announced));
    if (pairs < announced) {
        Report(timeDomain,
               QStringLiteral("Data block of %1 bytes holds %2 of its %3 values per trace; the rest "
                              "are dropped")
                   .arg(bytes)
                   .arg(pairs)
                   .arg(announced));
    }
    return pairs;
}

int32_t cScan::CollectChannels(bool timeDomain, Channel* out) {
    const cMeasSettings& s = m_data.g_MeasSettings;
    const int32_t count = std::min(s.ChannelCount(), 4);  // there are four result buffers
    int32_t used = 0;
    for (int32_t c = 1; c <= count; ++c) {
        const cChannelMeasSettings& ch = s.GetChannelMeasSetting(c);
        Channel& k = out[used];
        k.number = c;
        k.buffer = m_data.g_ResultBuffer[static_cast<size_t>(c)].get();
        k.correction = ch.dblChannelCorrection;
        k.graph = ch.blnActive ? m_graphs[static_cast<size_t>(c)] : nullptr;
        k.check = ch.blnActive ? m_checks[static_cast<size_t>(c)] : nullptr;
        if (!k.buffer) {
            Report(timeDomain,
                   QStringLiteral("No result buffer for channel %1: its values are dropped").arg(c));
        }
        ++used;
    }
    return used;
}

bool cScan::ReadScanBlock() {
    if (m_ended) return false;
    if (m_run) m_run->ProcessEvents();
    if (m_ended) return false;
    uint16_t stb = 0;
    bool stbRead = false;
    if (m_link.VisaSession != 0 && m_link.Visa && ClearStaleSession(m_link)) {
        m_link.VisaStatus = m_link.Visa->viReadSTB(m_link.VisaSession, &stb);
        NoteLinkStatus(m_link, m_link.VisaStatus);
        stbRead = m_link.VisaStatus >= 0;
    }
    if (stbRead && (stb & kStatusByteData)) {
        VisaWrite(m_link, scpi::kScanTraceQuery);
        uint32_t length = 0;
        ViStatus status = VI_SUCCESS;
        if (ReadBlockLength(&length)) {
            const int64_t got = ReadBlockBytes(m_scanBlock.get(), kScanBlockBytes, length, true, &status);
            if (got >= 0) DecodeScanBlock(static_cast<uint32_t>(got));
        }
        if (m_ended) return false;
    }
    if (m_run && m_run->RemainingTimeIsUp()) m_run->EndRunAtTimeUp();
    return stbRead;
}

bool cScan::ReadClickModeBlock() {
    if (m_ended) return false;
    VisaWrite(m_link, scpi::kClickModeDataQuery);
    uint32_t length = 0;
    if (!ReadBlockLength(&length)) return false;
    ViStatus status = VI_SUCCESS;
    const int64_t got = ReadBlockBytes(m_clickModeBlock.get(), kClickModeBlockBytes, length, false, &status);
    if (got < 0) return false;
    // The answer to "*OPC?" after the block stays unread; the next command drops it.
    if (const std::optional<QString> name = VisaFailureName(status)) ReportPlain(*name);
    if (DiscardFirstBlock) {
        DiscardFirstBlock = false;
        return false;
    }
    DecodeClickModeBlock(static_cast<uint32_t>(got));
    return !m_ended;
}

int64_t cScan::SanitizeSeries(uint8_t* values, int32_t count, int32_t stride, float& last, float* beyond) {
    int64_t replaced = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* p = values + 4 * static_cast<size_t>(i) * static_cast<size_t>(stride);
        const float level = LoadFloat(p);
        if (!std::isfinite(level)) {
            const uint32_t bits = std::bit_cast<uint32_t>(last);
            for (int b = 0; b < 4; ++b)
                p[b] = static_cast<uint8_t>(bits >> (8 * b));  // little-endian, as the block
            ++replaced;
        } else if (std::fabs(level) > kLevelMost) {
            *beyond = level;
            return -1;
        } else {
            last = level;
        }
    }
    return replaced;
}

bool cScan::LevelsUsable(bool timeDomain, uint8_t* values, int32_t count, int32_t stride, float* last,
                         int64_t* replaced) {
    for (int32_t lane = 0; lane < stride; ++lane) {
        float beyond = 0;
        const int64_t r = SanitizeSeries(values + 4 * lane, count, stride, last[lane], &beyond);
        if (r < 0) {
            Report(timeDomain, QStringLiteral("Data block refused as damaged: it holds a level of %1 dBuV, "
                                              "beyond any receiver's range")
                                   .arg(static_cast<double>(beyond), 0, 'g', 6));
            return false;
        }
        replaced[lane] += r;
    }
    return true;
}

void cScan::DecodeScanBlock(uint32_t bytes) {
    uint8_t* block = m_scanBlock.get();
    if (bytes < 8) {
        Report(true, QStringLiteral("Data block of %1 bytes holds no value count").arg(bytes));
        return;
    }
    const int32_t announced = LoadI32(block + 4);
    if (announced > kFatalValueCount) {
        Fatal();
        return;
    }
    if (announced < 0) {
        Report(true,
               QStringLiteral("Data block announcing %1 values per trace refused as damaged").arg(announced));
        return;
    }
    const int32_t n = announced;
    const int32_t pairs = PairsInBlock(bytes, n, true);
    // Nothing of a damaged block is taken; non-finite levels never reach the files.
    int64_t replaced[2] = {};
    if (!LevelsUsable(true, block + kValuesOffset, pairs, 1, &m_lastRaw[0][0], &replaced[0]) ||
        !LevelsUsable(true, block + kValuesOffset + 4 * int64_t{n}, pairs, 1, &m_lastRaw[1][0], &replaced[1]))
        return;
    if (replaced[0] + replaced[1] > 0) {
        if (cResultBuffer* first = m_data.g_ResultBuffer[1].get())
            first->AddReplacedLevels(replaced[0] + replaced[1]);
    }

    const cMeasSettings& s = m_data.g_MeasSettings;
    // Every channel gets channel 1's levels, with channel 1's correction.
    const double correction1 = s.ChannelCount() > 0 ? s.GetChannelMeasSetting(1).dblChannelCorrection : 0;
    const uint8_t* pkSource = block + kValuesOffset;
    // Where the QP values would start; only a block with values holds that place.
    const uint8_t* qpSource = pairs > 0 ? block + kValuesOffset + 4 * int64_t{n} : pkSource;

    Channel channels[4];
    const int32_t count = CollectChannels(true, channels);
    bool perSample = false;
    for (int32_t c = 0; c < count; ++c)
        perSample |= channels[c].graph != nullptr;

    float* meas = m_measArray->data();
    const int32_t stored = std::min(pairs, kArrayValuesPerTrace);
    DecodeLevels(pkSource, stored, s.Correction, correction1, meas);
    DecodeLevels(qpSource, stored, s.Correction, correction1, meas + stored);
    for (int32_t c = 0; c < count; ++c) {
        if (channels[c].graph) channels[c].graph->Draw_Graph_Limit();
    }
    for (int32_t c = 0; c < count; ++c) {
        if (channels[c].check) channels[c].check->CheckClickLive(Pk(meas, stored), Qp(meas, stored));
    }
    // Values past the array come in chunks through the scratch array.
    for (int32_t first = 0; first < pairs; first += kArrayValuesPerTrace) {
        const int32_t chunk = std::min(pairs - first, kArrayValuesPerTrace);
        const float* pk = meas;
        const float* qp = meas + stored;
        if (first > 0) {
            float* scratch = (*m_scratch)[0].data();
            DecodeLevels(pkSource + 4 * int64_t{first}, chunk, s.Correction, correction1, scratch);
            DecodeLevels(qpSource + 4 * int64_t{first}, chunk, s.Correction, correction1,
                         scratch + kArrayValuesPerTrace);
            pk = scratch;
            qp = scratch + kArrayValuesPerTrace;
        }
        if (!perSample) {
            // Nobody watches sample by sample: whole runs go in at once.
            for (int32_t c = 0; c < count; ++c) {
                if (channels[c].buffer) channels[c].buffer->AppendBlock(cResultBuffer::Trace::PK, pk, chunk);
            }
            for (int32_t c = 0; c < count; ++c) {
                if (channels[c].buffer) channels[c].buffer->AppendBlock(cResultBuffer::Trace::QP, qp, chunk);
            }
            continue;
        }
        for (int32_t i = 0; i < chunk; ++i) {
            for (int32_t c = 0; c < count; ++c) {
                if (channels[c].buffer) channels[c].buffer->AppendPK(pk[i]);
            }
            for (int32_t c = 0; c < count; ++c) {
                if (channels[c].buffer) channels[c].buffer->AppendQP(qp[i]);
            }
            for (int32_t c = 0; c < count; ++c) {
                if (channels[c].graph) channels[c].graph->AddSampleLive(pk[i], qp[i]);
            }
        }
    }
    // The status bytes after the values: bit value 4 marks an overload. Only
    // a block whose values all arrived has them where they belong.
    if (pairs == n) {
        for (int64_t i = kValuesOffset + 8 * int64_t{n}; i < bytes; ++i) {
            if (block[i] & 4) m_data.OverloadFlag = true;
        }
    }
}

void cScan::DecodeClickModeBlock(uint32_t bytes) {
    uint8_t* block = m_clickModeBlock.get();
    if (bytes < 8) {
        Report(false, QStringLiteral("Data block of %1 bytes holds no value count").arg(bytes));
        return;
    }
    const int32_t announced = LoadI32(block + 4);
    if (announced > kFatalValueCount) {
        Fatal();
        return;
    }
    if (announced < 0) {
        Report(false,
               QStringLiteral("Data block announcing %1 values per trace refused as damaged").arg(announced));
        return;
    }
    const int32_t n = announced;
    const int32_t pairs = PairsInBlock(bytes, n, false);
    // A trace whose count is not positive carries no values: each channel
    // repeats the last level that trace delivered (0 dBuV before the first),
    // so the PK and QP files stay the same length.
    const bool pkPresent = bytes >= 12 && LoadI32(block + 8) > 0;
    const bool qpPresent = bytes >= 16 && LoadI32(block + 12) > 0;
    const int32_t m = pairs / kClickModeChannels;
    int64_t replaced[2][kClickModeChannels] = {};
    if ((pkPresent &&
         !LevelsUsable(false, block + kValuesOffset, m, kClickModeChannels, m_lastRaw[0], replaced[0])) ||
        (qpPresent && !LevelsUsable(false, block + kValuesOffset + 4 * int64_t{n}, m, kClickModeChannels,
                                    m_lastRaw[1], replaced[1])))
        return;
    for (int32_t c = 0; c < kClickModeChannels; ++c) {
        cResultBuffer* b = m_data.g_ResultBuffer[static_cast<size_t>(c) + 1].get();
        if (b != nullptr && replaced[0][c] + replaced[1][c] > 0)
            b->AddReplacedLevels(replaced[0][c] + replaced[1][c]);
    }
    const cMeasSettings& s = m_data.g_MeasSettings;

    Channel channels[kClickModeChannels];
    const int32_t count = CollectChannels(false, channels);
    bool perSample = false;
    for (int32_t c = 0; c < count; ++c)
        perSample |= channels[c].graph != nullptr;

    const int32_t stored = std::min(m, kArrayValuesPerTrace);
    double corrections[kClickModeChannels] = {};
    for (int32_t c = 0; c < count; ++c)
        corrections[c] = channels[c].correction;
    const size_t row = kClickModeChannels * 4;
    for (int32_t first = 0; first < m; first += kArrayValuesPerTrace) {
        const int32_t chunk = std::min(m - first, kArrayValuesPerTrace);
        // Chunk 0 goes to ChannelValues, later ones through the scratch
        // arrays; lanes without a channel are decoded into a spare array.
        const int32_t qpAt = first == 0 ? stored : kArrayValuesPerTrace;
        float* pkOut[kClickModeChannels];
        float* qpOut[kClickModeChannels];
        for (int32_t c = 0; c < kClickModeChannels; ++c) {
            float* target = c < count ? (first == 0 ? (*m_channelValues)[static_cast<size_t>(c) + 1].data()
                                                    : (*m_scratch)[static_cast<size_t>(c) + 1].data())
                                      : (*m_scratch)[0].data();
            pkOut[c] = target;
            qpOut[c] = target + qpAt;
        }
        const uint8_t* pkSource = block + kValuesOffset + row * static_cast<size_t>(first);
        const uint8_t* qpSource = pkSource + 4 * static_cast<size_t>(n);
        if (pkPresent) {
            DecodeRows(pkSource, chunk, s.Correction, corrections, pkOut);
        } else {
            for (int32_t c = 0; c < count; ++c)
                std::fill_n(pkOut[c], chunk, m_lastPK[static_cast<size_t>(c) + 1]);
        }
        if (qpPresent) {
            DecodeRows(qpSource, chunk, s.Correction, corrections, qpOut);
        } else {
            for (int32_t c = 0; c < count; ++c)
                std::fill_n(qpOut[c], chunk, m_lastQP[static_cast<size_t>(c) + 1]);
        }
        const float* const* pk = pkOut;
        const float* const* qp = qpOut;
        if (!perSample) {
            for (int32_t c = 0; c < count; ++c) {
                if (!channels[c].buffer) continue;
                channels[c].buffer->AppendBlock(cResultBuffer::Trace::PK, pk[static_cast<size_t>(c)], chunk);
                channels[c].buffer->AppendBlock(cResultBuffer::Trace::QP, qp[static_cast<size_t>(c)], chunk);
            }
        } else {
            for (int32_t k = 0; k < chunk; ++k) {
                for (int32_t c = 0; c < count; ++c) {
                    const float p = pk[static_cast<size_t>(c)][k];
                    const float q = qp[static_cast<size_t>(c)][k];
                    if (channels[c].buffer) {
                        channels[c].buffer->AppendPK(p);
                        channels[c].buffer->AppendQP(q);
                    }
                    if (channels[c].graph) channels[c].graph->AddSampleLive(p, q);
                }
            }
        }
        for (int32_t c = 0; c < count; ++c) {
            const auto slot = static_cast<size_t>(channels[c].number);
            m_lastPK[slot] = pk[static_cast<size_t>(c)][chunk - 1];
            m_lastQP[slot] = qp[static_cast<size_t>(c)][chunk - 1];
        }
    }
    for (int32_t c = 0; c < count; ++c) {
        if (channels[c].check) {
            const float* values = (*m_channelValues)[static_cast<size_t>(channels[c].number)].data();
            channels[c].check->CheckClickLive(Pk(values, stored), Qp(values, stored));
        }
    }
}

}  // namespace tarvex
