#pragma once
// Everything measured on one channel: the raw PK and QP samples (two temporary
// float32 files, so a four-hour test never has to fit in memory), a decimated
// max/min copy of both traces for drawing, the classified disturbance list and
// the channel's test results.
//
// Reading the samples (none of these moves the position of the others):
// - ReadPK/ReadQP with SeekPK/SeekQP/EndOfPK/EndOfQP: one value at a time
//   through a 64 KiB buffer (a few ns per value, no system call per sample).
// - ReadBlock: a range copied into a caller buffer. The analysis streams a
//   trace this way, in blocks with a small cache; memory-mapping the files
//   was measured slower there (every page costs a fault, and most of the QP
//   file is never looked at).
// - Map: a read-only view of every sample stored so far, memory-mapped with
//   no copy, for one pass in order (saving writes every sample from it).
#include <QString>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "data/ReportFacts.h"
#include "data/SampleFile.h"
#include "data/TestResults.h"

namespace tarvex {

class cMeasSettings;
class cMeasurementData;
class IMessages;
class IWaitWindow;
struct LoadedTrace;

class cResultBuffer {
public:
    // Display points per trace and disturbances per list. Past either limit
    // nothing is written beyond the arrays: the last display point (10000)
    // keeps absorbing samples into its max/min, and further disturbances are
    // counted in ClicksNotStored() but not stored.
    static constexpr int32_t kTracePoints = 10001;
    static constexpr int32_t kMaxClicks = 10001;
    // The most samples per trace the analysis evaluates: sample positions and
    // file lengths in bytes are 32-bit (74 hours at 500 us). A file holding
    // more is refused when it is read, never cut.
    static constexpr int64_t kMaxSamples = INT32_MAX / 4;
    // The graph picture width used for the decimation until the graph sets one.
    static constexpr int32_t kDefaultPictureWidth = 593;

    explicit cResultBuffer(cMeasurementData& state);
    cResultBuffer(const cResultBuffer&) = delete;
    cResultBuffer& operator=(const cResultBuffer&) = delete;
    ~cResultBuffer();  // deletes the sample files

    // Public members, in the program's order.
    int32_t m_lngPKTraceIndex = -1;  // newest PK display point, -1 when empty
    int32_t m_lngQPTraceIndex = -1;
    bool m_blnNewPK = false;  // every appended PK sample; cleared by the live graph
    bool m_blnNewQP = false;  // an appended QP sample started a display point
    cTestResults m_TestResults;
    // What the last loaded measurement file said (report fields and result labels).
    cReportFacts m_ReportFacts;

    // The two traces of a channel, one per detector.
    enum class Trace { PK, QP };

    // Initialisation and files.
    void InitBuffer(int32_t channel, double frequency_kHz);
    void DeleteSampleFiles();
    // The first write to either sample file that failed ("the sample files in
    // FOLDER cannot be written: REASON"); empty while every write succeeded.
    // It stays until the files are made anew. The samples up to the failure
    // stay readable (those the file did not take, from memory); later ones
    // are dropped, so the trace ends there and has no gap.
    const QString& WriteFault();
    // WriteFault's words for the sample file `path` and the system's `reason`.
    static QString SampleWriteFault(const QString& path, const QString& reason);
    // Writes the samples still buffered to both files; gives WriteFault().
    const QString& FlushSamples();
    void ResetBuffer();
    int32_t GetChannelNumber() const { return m_lngChannel; }
    double Frequency_kHz() const { return m_dblFrequency; }

    // The samples of one trace. The PK and QP forms below are the same
    // operations with the trace fixed, for the callers that name one.
    void Append(Trace t, float value);
    // As many Append calls, for blocks of samples.
    void AppendBlock(Trace t, const float* values, int64_t count);
    float Read(Trace t);
    void Seek(Trace t, int64_t position);  // 1-based byte position, 4k-3 for sample k
    int32_t FileLength(Trace t) const;     // bytes; samples = length / 4
    bool AtEnd(Trace t) const;
    // Read the next value for the report: True ("end") without reading when the
    // file is in the end state; else publish ReportValue()/ReportSampleNumber().
    bool ReadNextForReport(Trace t);
    float ReportValue() const { return m_sngReportValue; }
    int32_t ReportSampleNumber() const { return m_lngReportSample; }
    const QString& FilePath(Trace t) const { return Side(t).path; }
    // Whole-trace access (see the top of this file).
    SampleView Map(Trace t);
    int64_t ReadBlock(Trace t, int64_t firstSample, float* dest, int64_t count);
    // Display traces: point 0..10000, column 0 = max, 1 = min. Outside the
    // trace (either index) the value is 0.
    float GetTrace(Trace t, int32_t index1, int32_t index2) const;
    int32_t Decimation() const { return m_lngDecimation; }
    // Samples per display point for a test of `settings` on a picture
    // `width` pixels wide: the whole test fits the picture.
    static int32_t DecimationFor(const cMeasSettings& settings, int32_t width);
    // A display trace's step for `count` samples, as as many Append calls
    // make it: `index` is the newest point, `fill` the samples in it modulo
    // `decimation`. True when a new point was started.
    static bool AddBlockToTrace(float (&trace)[kTracePoints][2], int32_t& index, int32_t& fill,
                                int32_t decimation, const float* values, int64_t count);
    // A loaded trace (data/SampleSections.h) takes the place of trace `t`:
    // its sample file is renamed over the trace's, its display points copied
    // (rebuilt when its decimation is not the buffer's). Empty when done,
    // else why not; the trace is then empty.
    QString TakeLoaded(Trace t, LoadedTrace& loaded);

    void AppendPK(float value) { Append(Trace::PK, value); }
    void AppendQP(float value) { Append(Trace::QP, value); }
    float ReadPK() { return Read(Trace::PK); }
    float ReadQP() { return Read(Trace::QP); }
    void SeekPK(int64_t position) { Seek(Trace::PK, position); }
    void SeekQP(int64_t position) { Seek(Trace::QP, position); }
    int32_t PKFileLength() const { return FileLength(Trace::PK); }
    bool EndOfPK() const { return AtEnd(Trace::PK); }
    bool EndOfQP() const { return AtEnd(Trace::QP); }
    bool ReadNextPKForReport() { return ReadNextForReport(Trace::PK); }
    const QString& PKFilePath() const { return FilePath(Trace::PK); }
    const QString& QPFilePath() const { return FilePath(Trace::QP); }
    SampleView MapPK() { return Map(Trace::PK); }
    SampleView MapQP() { return Map(Trace::QP); }
    int64_t ReadPKBlock(int64_t firstSample, float* dest, int64_t count) {
        return ReadBlock(Trace::PK, firstSample, dest, count);
    }
    float GetPKTrace(int32_t index1, int32_t index2) const { return GetTrace(Trace::PK, index1, index2); }
    float GetQPTrace(int32_t index1, int32_t index2) const { return GetTrace(Trace::QP, index1, index2); }

    // Disturbance list: entry i (0-based) is disturbance i+1 in time order.
    // Getters return 0 outside 0..10000; setters ignore such an index.
    int16_t intClickPosCnt() const { return m_intClickPosCnt; }
    // A count outside 0..10001 (the capacity) leaves the count unchanged.
    void SetintClickPosCnt(int32_t count);
    int32_t lngClickPos(int32_t i) const;
    void SetlngClickPos(int32_t i, int32_t value);
    uint8_t bytClickType(int32_t i) const;
    void SetbytClickType(int32_t i, uint8_t value);
    int32_t UsedRule(int32_t i) const;
    void SetUsedRule(int32_t i, int32_t value);
    float DurationOfClick(int32_t i) const;
    void SetDurationOfClick(int32_t i, float value);
    float DurationOfSeparation(int32_t i) const;
    // Disturbances added past the capacity since the list was last refilled.
    int32_t ClicksNotStored() const { return m_lngClicksNotStored; }

    // Appends one entry; a position up to 400 samples is stored as 10.
    void AddClick(uint8_t type, int32_t position, float duration, float separation, int32_t rule);
    // Fills the list from the evaluation's ClickRecord list (indexed from 0,
    // last element empty and not stored). Uses lngStartPos, sngDuration,
    // sngSeparation, blnRule600, lngGroupCount and blnFridgePair; a 600 ms group
    // becomes one entry of type 2 and its further records are skipped.
    template <class Records>
    void StoreClickList(const Records& records);
    // StoreClickList in parts, for a list that changes only at its end: the
    // first `count` entries stay (and the count of disturbances not stored is
    // cleared), and the entries of `records` follow them.
    void KeepClicks(int32_t count);
    template <class Records>
    void AppendClickList(const Records& records);
    int32_t GetLongestDurationOfClick() const;
    int32_t GetShortestDurationOfSeparation() const;

    // Copies the evaluation's outcome into m_TestResults; m_blnValid is set last.
    // `counts`: anything with Clicks10ms, Clicks10_20ms, Clicks20ms, ContDist
    // (the evaluation's ClickCounts); evalRoute and clickRateFD: indexable
    // ranges (see cTestResults::SetEvalRoute / SetClickrateFD).
    template <class Counts, class Route, class Rates>
    void StoreTestResults(const Counts& counts, float clickRate, float Lq, float clicksAboveLqPercent,
                          int32_t clicksAboveLqNumber, bool rule600Used, int32_t numberOfFridgeRules,
                          bool overloadOccurred, bool misrepresented, TestStatus testStatus,
                          const Route& evalRoute, const Rates& clickRateFD) {
        StoreTestResultsCore({counts.Clicks10ms, counts.Clicks10_20ms, counts.Clicks20ms, counts.ContDist},
                             clickRate, Lq, clicksAboveLqPercent, clicksAboveLqNumber, rule600Used,
                             numberOfFridgeRules, overloadOccurred, misrepresented, testStatus);
        m_TestResults.SetEvalRoute(evalRoute);
        m_TestResults.SetClickrateFD(clickRateFD);
        // Provisional until the final analysis says otherwise.
        m_TestResults.m_blnFinal = false;
        m_TestResults.m_strDataWarning.clear();
        m_TestResults.m_Qualifiers.clear();
        m_TestResults.m_blnValid = true;
    }

    // Measurement file (MeasurementFileActions.cpp). Both go through the file
    // dialogs and questions of `messages` and the wait window `wait`.
    // True when the file was written whole (a cancelled dialog, a refusal,
    // an abort or a failed write leave the target as it was and give false).
    bool SaveMeasurement(IMessages& messages, IWaitWindow& wait);

    // Levels the receiver sent that were not numbers (NaN, infinite) and were
    // replaced by the trace's previous level during this run.
    int64_t ReplacedLevels() const { return m_lngReplacedLevels; }
    void AddReplacedLevels(int64_t count) { m_lngReplacedLevels += count; }
    // `tmpSettings` is the main window's working copy of the settings: the
    // loaded sample period and test duration go into it and from there into
    // the program's settings, as the panels would do.
    void LoadMeasurement(IMessages& messages, IWaitWindow& wait, cMeasSettings& tmpSettings);
    // The buffer's result name: proposed file name for saving and loading.
    const QString& ResultName() const { return m_strResultName; }

private:
    // One trace's sample file and display points.
    struct TraceData {
        SampleFile file;
        QString path;
        int32_t fileNumber = 0;
        int64_t next = 1;  // number of the next sample; 64-bit: never wraps however long a run goes
        float points[kTracePoints][2] = {};
        // (next sample number - 1) modulo the decimation, kept without a division per sample.
        int32_t pointFill = 0;
    };
    TraceData& Side(Trace t) { return t == Trace::PK ? m_pk : m_qp; }
    const TraceData& Side(Trace t) const { return t == Trace::PK ? m_pk : m_qp; }
    int32_t& PointIndex(Trace t) { return t == Trace::PK ? m_lngPKTraceIndex : m_lngQPTraceIndex; }
    // The live graph redraws on these: PK on every sample, QP on each new display point.
    void MarkNew(Trace t, bool pointStarted);

    void StoreTestResultsCore(const std::array<int32_t, 4>& counts, float clickRate, float Lq,
                              float clicksAboveLqPercent, int32_t clicksAboveLqNumber, bool rule600Used,
                              int32_t numberOfFridgeRules, bool overloadOccurred, bool misrepresented,
                              TestStatus testStatus);
    void ClearTraces();
    void OpenSampleFiles();
    static bool InList(int32_t i) { return i >= 0 && i < kMaxClicks; }

    cMeasurementData& m_state;
    TraceData m_pk, m_qp;
    QString m_strWriteFault;  // see WriteFault()
    int32_t m_lngChannel = 0;
    int64_t m_lngReplacedLevels = 0;
    double m_dblFrequency = 0;
    QString m_strResultName;
    int32_t m_lngDecimation = 1;
    int32_t m_lngExpectedCount = 0;
    float m_sngReportValue = 0;
    int32_t m_lngReportSample = 0;

    int16_t m_intClickPosCnt = 0;
    int32_t m_lngClicksNotStored = 0;
    int32_t m_lngClickPos[kMaxClicks] = {};
    uint8_t m_bytClickType[kMaxClicks] = {};
    int32_t m_UsedRule[kMaxClicks] = {};
    float m_DurationOfClick[kMaxClicks] = {};
    float m_DurationOfSeparation[kMaxClicks] = {};
};

template <class Records>
void cResultBuffer::StoreClickList(const Records& records) {
    KeepClicks(0);
    AppendClickList(records);
}

inline void cResultBuffer::KeepClicks(int32_t count) {
    if (count >= 0 && count < m_intClickPosCnt) m_intClickPosCnt = static_cast<int16_t>(count);
    m_lngClicksNotStored = 0;
}

template <class Records>
void cResultBuffer::AppendClickList(const Records& records) {
    const int64_t upper = static_cast<int64_t>(std::size(records)) - 1;  // the empty last record
    for (int64_t i = 0; i < upper; ++i) {
        const auto& r = records[static_cast<std::size_t>(i)];
        const int32_t rule = r.blnFridgePair ? 1 : (r.blnRule600 ? 2 : 0);
        if (r.blnRule600) {
            AddClick(2, r.lngStartPos, r.sngDuration, r.sngSeparation, rule);
            if (r.lngGroupCount > 0) i += r.lngGroupCount;
        } else {
            const float d = r.sngDuration;
            const uint8_t type = d < 10 ? 0 : (d <= 20 ? 1 : (d < 200 ? 2 : 3));
            AddClick(type, r.lngStartPos, r.sngDuration, r.sngSeparation, rule);
        }
    }
}

}  // namespace tarvex
