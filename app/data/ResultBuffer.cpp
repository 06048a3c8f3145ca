#include "data/ResultBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "base/ErrorSink.h"
#include "data/MeasurementData.h"
#include "data/SampleSections.h"

namespace tarvex {

namespace {
std::filesystem::path FileSystemPath(const QString& path) {
#if defined(_WIN32)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}
}  // namespace

cResultBuffer::cResultBuffer(cMeasurementData& state) : m_state(state) {}

cResultBuffer::~cResultBuffer() {
    DeleteSampleFiles();
}

void cResultBuffer::ClearTraces() {
    std::memset(m_pk.points, 0, sizeof m_pk.points);
    std::memset(m_qp.points, 0, sizeof m_qp.points);
}

void cResultBuffer::InitBuffer(int32_t channel, double frequency_kHz) {
    m_dblFrequency = frequency_kHz;
    m_lngChannel = channel;
    ClearTraces();
    m_pk.next = m_qp.next = 1;
    m_pk.pointFill = m_qp.pointFill = 0;
    m_lngPKTraceIndex = -1;
    m_lngQPTraceIndex = -1;
    m_blnNewPK = false;
    m_blnNewQP = false;

    // Samples per display point so that the whole test fits the picture, with
    // the nominal sample period. A test shorter than one sample per pixel
    // (or no picture yet) gives 0, which would divide by zero: use 1.
    m_lngDecimation = DecimationFor(m_state.g_MeasSettings, m_state.GraphPictureWidth);

    // Never the working folder: without a temporary folder set, the system's.
    const QDir temp(m_state.TempFolder.isEmpty() ? QDir::tempPath() : m_state.TempFolder);
    const QString suffix = channel >= 0 ? QStringLiteral("_%1.txt").arg(channel) : QStringLiteral(".txt");
    m_pk.path = temp.filePath(QStringLiteral("PKValues") + suffix);
    m_qp.path = temp.filePath(QStringLiteral("QPValues") + suffix);
    m_pk.fileNumber = 2 * channel - 1;
    m_qp.fileNumber = 2 * channel;
    m_strResultName = QStringLiteral("Channel %1 Results").arg(channel);

    DeleteSampleFiles();
    OpenSampleFiles();
    m_TestResults.initialize(channel);
}

int32_t cResultBuffer::DecimationFor(const cMeasSettings& settings, int32_t width) {
    if (width <= 0) width = kDefaultPictureWidth;
    const double samples = settings.GetMeasDuration_s() / (settings.MeasTime_us() / 1e6);
    const double decimation = std::trunc(samples / width);
    return decimation >= 1 ? static_cast<int32_t>(std::min(decimation, 2147483647.0)) : 1;
}

void cResultBuffer::OpenSampleFiles() {
    m_strWriteFault.clear();
    if (m_pk.path.isEmpty()) return;  // never initialised
    for (TraceData* d : {&m_pk, &m_qp}) {
        if (!d->file.Create(d->path))
            ReportError(d->file.ErrorString(), kMsgOkCancel, QStringLiteral("ERROR"));
    }
}

const QString& cResultBuffer::WriteFault() {
    for (const TraceData* d : {&m_pk, &m_qp}) {
        if (!m_strWriteFault.isEmpty()) break;
        if (d->file.WriteError().isEmpty()) continue;
        m_strWriteFault = SampleWriteFault(d->path, d->file.WriteError());
    }
    return m_strWriteFault;
}

QString cResultBuffer::SampleWriteFault(const QString& path, const QString& reason) {
    return QStringLiteral("the sample files in %1 cannot be written: %2")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), reason);
}

const QString& cResultBuffer::FlushSamples() {
    m_pk.file.FlushWrites();
    m_qp.file.FlushWrites();
    return WriteFault();
}

void cResultBuffer::DeleteSampleFiles() {
    for (TraceData* d : {&m_pk, &m_qp}) {
        // A write fault has been said where it happened; the close repeats it.
        if (!d->file.Close() && d->file.WriteError().isEmpty())
            ReportError(d->file.ErrorString(), kMsgOkCancel, QStringLiteral("ERROR"));
    }
    for (const TraceData* d : {&m_pk, &m_qp}) {
        if (d->path.isEmpty() || !QFile::exists(d->path)) continue;
        if (const QString why = RemoveSampleFile(d->path); !why.isEmpty())
            ReportError(why, kMsgOkCancel, QStringLiteral("ERROR"));
    }
    m_TestResults.initialize(m_lngChannel);
}

void cResultBuffer::ResetBuffer() {
    DeleteSampleFiles();           // closes both files first
    m_ReportFacts.Loaded = false;  // a new run: its files carry this program's header texts
    m_lngReplacedLevels = 0;
    std::fill(std::begin(m_DurationOfClick), std::end(m_DurationOfClick), 0.0f);
    std::fill(std::begin(m_DurationOfSeparation), std::end(m_DurationOfSeparation), 0.0f);
    OpenSampleFiles();
}

namespace {
// One display trace step: a sample either joins the newest point or starts a
// new one. Past the last point the last point keeps absorbing samples.
// Returns true when a new point was started.
bool AddToTrace(float (&trace)[cResultBuffer::kTracePoints][2], int32_t& index, int32_t& fill,
                int32_t decimation, float value) {
    const bool startsPoint = fill == 0 || index < 0;
    fill = fill + 1 >= decimation ? 0 : fill + 1;
    if (startsPoint && index < cResultBuffer::kTracePoints - 1) {
        ++index;
        trace[index][0] = value;
        trace[index][1] = value;
        return true;
    }
    if (value >= trace[index][0]) trace[index][0] = value;
    if (value <= trace[index][1]) trace[index][1] = value;
    return false;
}

// The maximum and minimum of a point after `values` joined it, as the
// one-at-a-time comparisons of AddToTrace give them (a NaN never wins). Four
// lanes at once where the platform has SIMD: the live data of four channels
// passes here; only the sign of a zero extreme may come out differently.
void FoldRun(const float* values, int64_t count, float& high, float& low) {
    int64_t k = 0;
#if defined(__SSE2__)
    if (count >= 8) {
        __m128 h = _mm_set1_ps(high), l = _mm_set1_ps(low);
        for (; k + 4 <= count; k += 4) {
            const __m128 v = _mm_loadu_ps(values + k);
            h = _mm_max_ps(v, h);  // v > h ? v : h
            l = _mm_min_ps(v, l);  // v < l ? v : l
        }
        float hs[4], ls[4];
        _mm_storeu_ps(hs, h);
        _mm_storeu_ps(ls, l);
        for (int j = 0; j < 4; ++j) {
            if (hs[j] >= high) high = hs[j];
            if (ls[j] <= low) low = ls[j];
        }
    }
#endif
    for (; k < count; ++k) {
        const float value = values[k];
        if (value >= high) high = value;
        if (value <= low) low = value;
    }
}

}  // namespace

// As many AddToTrace calls, one sample each. Samples that only join the
// newest point are folded in runs, without the per-sample bookkeeping.
bool cResultBuffer::AddBlockToTrace(float (&trace)[kTracePoints][2], int32_t& index, int32_t& fill,
                                    int32_t decimation, const float* values, int64_t count) {
    bool started = false;
    int64_t i = 0;
    while (i < count) {
        const bool last = index >= cResultBuffer::kTracePoints - 1;
        if ((!last && (fill == 0 || index < 0)) || fill < 0 || fill >= decimation) {
            started |= AddToTrace(trace, index, fill, decimation, values[i]);
            ++i;
            continue;
        }
        // Up to the sample that starts the next point; past the last point
        // that never comes.
        const int64_t run = last ? count - i : std::min<int64_t>(count - i, decimation - fill);
        FoldRun(values + i, run, trace[index][0], trace[index][1]);
        fill = static_cast<int32_t>((fill + run) % decimation);
        i += run;
    }
    return started;
}
void cResultBuffer::MarkNew(Trace t, bool pointStarted) {
    if (t == Trace::PK) {
        m_blnNewPK = true;
    } else if (pointStarted) {
        m_blnNewQP = true;
    }
}

void cResultBuffer::Append(Trace t, float value) {
    TraceData& d = Side(t);
    d.file.Append(value);
    MarkNew(t, AddToTrace(d.points, PointIndex(t), d.pointFill, m_lngDecimation, value));
    ++d.next;
}

QString cResultBuffer::TakeLoaded(Trace t, LoadedTrace& loaded) {
    TraceData& d = Side(t);
    d.file.Close();
    loaded.file.Close();
    // The file there is the empty one InitBuffer made (the measurement held
    // before is gone by now). It goes first: renaming onto an existing file
    // makes some file systems (ext4) write the new one out at once, to keep
    // it across a crash, 40 ms for a four-hour trace that is only scratch.
    QFile::remove(d.path);
    std::error_code error;
    std::filesystem::rename(FileSystemPath(loaded.file.Path()), FileSystemPath(d.path), error);
    if (error) {
        d.file.Create(d.path);
        return QString::fromStdString(error.message());
    }
    if (!d.file.OpenExisting(d.path)) return d.file.ErrorString();
    d.next = 1 + loaded.samples;
    if (loaded.decimation == m_lngDecimation) {
        std::memcpy(d.points, loaded.points, sizeof d.points);
        PointIndex(t) = loaded.index;
        d.pointFill = loaded.fill;
        if (loaded.samples > 0) MarkNew(t, loaded.pointStarted);
        return {};
    }
    // The picture changed while loading: the points again from the samples.
    std::memset(d.points, 0, sizeof d.points);
    PointIndex(t) = -1;
    d.pointFill = 0;
    const SampleView all = d.file.View();
    if (!all.empty())
        MarkNew(t, AddBlockToTrace(d.points, PointIndex(t), d.pointFill, m_lngDecimation, all.data(),
                                   all.size()));
    return {};
}

void cResultBuffer::AppendBlock(Trace t, const float* values, int64_t count) {
    if (count <= 0) return;
    TraceData& d = Side(t);
    d.file.AppendBlock(values, static_cast<std::size_t>(count));
    MarkNew(t, AddBlockToTrace(d.points, PointIndex(t), d.pointFill, m_lngDecimation, values, count));
    d.next += count;
}

float cResultBuffer::Read(Trace t) {
    return Side(t).file.Read();
}

void cResultBuffer::Seek(Trace t, int64_t position) {
    Side(t).file.Seek(position);
}

bool cResultBuffer::AtEnd(Trace t) const {
    return Side(t).file.AtEnd();
}

int32_t cResultBuffer::FileLength(Trace t) const {
    return static_cast<int32_t>(std::min<int64_t>(Side(t).file.ByteLength(), INT32_MAX));
}

bool cResultBuffer::ReadNextForReport(Trace t) {
    SampleFile& f = Side(t).file;
    if (f.AtEnd()) return true;
    m_sngReportValue = f.Read();
    m_lngReportSample = static_cast<int32_t>((f.Position() - 1) / 4);
    return false;
}

SampleView cResultBuffer::Map(Trace t) {
    return Side(t).file.View();
}

int64_t cResultBuffer::ReadBlock(Trace t, int64_t firstSample, float* dest, int64_t count) {
    return Side(t).file.ReadBlock(firstSample, dest, count);
}

float cResultBuffer::GetTrace(Trace t, int32_t index1, int32_t index2) const {
    if (index1 < 0 || index1 >= kTracePoints || index2 < 0 || index2 > 1) return 0;
    return Side(t).points[index1][index2];
}

void cResultBuffer::SetintClickPosCnt(int32_t count) {
    // Beyond the capacity the readers would walk past the stored entries.
    if (count < 0 || count > kMaxClicks) return;
    m_intClickPosCnt = static_cast<int16_t>(count);
}

int32_t cResultBuffer::lngClickPos(int32_t i) const {
    return InList(i) ? m_lngClickPos[i] : 0;
}
void cResultBuffer::SetlngClickPos(int32_t i, int32_t value) {
    if (InList(i)) m_lngClickPos[i] = value;
}
uint8_t cResultBuffer::bytClickType(int32_t i) const {
    return InList(i) ? m_bytClickType[i] : 0;
}
void cResultBuffer::SetbytClickType(int32_t i, uint8_t value) {
    if (InList(i)) m_bytClickType[i] = value;
}
int32_t cResultBuffer::UsedRule(int32_t i) const {
    return InList(i) ? m_UsedRule[i] : 0;
}
void cResultBuffer::SetUsedRule(int32_t i, int32_t value) {
    if (InList(i)) m_UsedRule[i] = value;
}
float cResultBuffer::DurationOfClick(int32_t i) const {
    return InList(i) ? m_DurationOfClick[i] : 0;
}
void cResultBuffer::SetDurationOfClick(int32_t i, float value) {
    if (InList(i)) m_DurationOfClick[i] = value;
}
float cResultBuffer::DurationOfSeparation(int32_t i) const {
    return InList(i) ? m_DurationOfSeparation[i] : 0;
}

void cResultBuffer::AddClick(uint8_t type, int32_t position, float duration, float separation, int32_t rule) {
    if (m_intClickPosCnt >= kMaxClicks) {
        // The list is full: the disturbance is counted but not stored.
        ++m_lngClicksNotStored;
        return;
    }
    const int32_t i = m_intClickPosCnt;
    m_lngClickPos[i] = position > 400 ? position : 10;
    m_bytClickType[i] = type;
    m_UsedRule[i] = rule;
    m_DurationOfClick[i] = duration;
    m_DurationOfSeparation[i] = separation;
    ++m_intClickPosCnt;
}

// Both scans stop at the first zero entry and, beyond that, at the end of the
// current list: a shorter list stored over a longer one leaves the old
// entries behind it, and they must not decide a new result.
int32_t cResultBuffer::GetLongestDurationOfClick() const {
    int32_t result = 0;
    const int32_t end = std::min<int32_t>(kMaxClicks, m_intClickPosCnt);
    for (int32_t i = 1; i < end; ++i) {
        if (m_DurationOfClick[i] == 0) break;
        if (m_DurationOfClick[i] > m_DurationOfClick[result]) result = i;
    }
    return result;
}

int32_t cResultBuffer::GetShortestDurationOfSeparation() const {
    int32_t result = 0;
    const int32_t end = std::min<int32_t>(kMaxClicks, m_intClickPosCnt);
    for (int32_t i = 1; i < end; ++i) {
        if (m_DurationOfSeparation[i] == 0) break;
        if (m_DurationOfSeparation[i] < m_DurationOfSeparation[result]) result = i;
    }
    return result;
}

void cResultBuffer::StoreTestResultsCore(const std::array<int32_t, 4>& counts, float clickRate, float Lq,
                                         float clicksAboveLqPercent, int32_t clicksAboveLqNumber,
                                         bool rule600Used, int32_t numberOfFridgeRules, bool overloadOccurred,
                                         bool misrepresented, TestStatus testStatus) {
    cMeasSettings& settings = m_state.g_MeasSettings;
    cTestResults& r = m_TestResults;
    r.m_dblCorrection = settings.Correction;
    if (m_lngChannel >= 1 && m_lngChannel <= settings.ChannelCount()) {
        r.m_ChannelMeasSettings.CopyFrom(settings.GetChannelMeasSetting(m_lngChannel));
    }
    r.m_lngDurationInSec = m_state.ElapsedSeconds;
    r.m_lng_Clicks10ms = counts[0];
    r.m_lng_Clicks10_20ms = counts[1];
    r.m_lng_Clicks20ms = counts[2];
    r.m_lng_ContDist = counts[3];
    r.m_dbl_ClickRate = clickRate;
    r.m_dbl_Lq = Lq;
    if (settings.m_blnRepetitiveIgniters) {
        r.m_dblLongestDurationOfClick = DurationOfClick(GetLongestDurationOfClick());
        r.m_dblShortestDurationOfSeparation = DurationOfSeparation(GetShortestDurationOfSeparation());
    } else {
        r.m_blnRule600Used = rule600Used;
        r.m_lngNumFridgeRules = numberOfFridgeRules;
    }
    r.m_lngClicksLqNumber = clicksAboveLqNumber;
    r.m_dblClicksLqPrcnt = clicksAboveLqPercent;
    r.m_blnOverloadOccured = overloadOccurred;
    r.m_blnMisrepresent = misrepresented;
    r.m_eTestStatus = testStatus;
}

}  // namespace tarvex
