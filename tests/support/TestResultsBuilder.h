#pragma once
// Result fixtures: every channel's result buffer ready, and a channel's test
// results written in one expression instead of field by field.
#include <cstdint>

#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "data/TestResults.h"
#include "settings/MeasSettings.h"

namespace tarvex::test {

// The result buffers of channels 1..4, each set to its channel and the
// frequency of its settings (0 kHz for a channel the settings do not have),
// as a run or a load leaves them.
inline void MakeResultBuffers(cMeasurementData& data) {
    const cMeasSettings& s = data.g_MeasSettings;
    data.CreateResultBuffers();
    for (int32_t n = 1; n <= 4; ++n) {
        const double frequency = n <= s.ChannelCount() ? s.GetChannelMeasSetting(n).Frequency_kHz() : 0;
        data.g_ResultBuffer[static_cast<size_t>(n)]->InitBuffer(n, frequency);
    }
}

// Writes into existing results (a buffer's, so its channel number and route
// stay): Results(b.m_TestResults).Clicks(3, 2, 1).Verdict(kStatusFailed).
// Only the fields named change.
class TestResultsBuilder {
public:
    explicit TestResultsBuilder(cTestResults& results) : m_r(results) {}

    // The class counts: clicks up to 10 ms, 10..20 ms, above 20 ms, continuous disturbances.
    TestResultsBuilder& Clicks(int32_t upTo10ms, int32_t upTo20ms, int32_t longer, int32_t continuous = 0) {
        Set(m_r.m_lng_Clicks10ms, upTo10ms).Set(m_r.m_lng_Clicks10_20ms, upTo20ms);
        return Set(m_r.m_lng_Clicks20ms, longer).Set(m_r.m_lng_ContDist, continuous);
    }
    TestResultsBuilder& ClickRate(double perMinute) { return Set(m_r.m_dbl_ClickRate, perMinute); }
    TestResultsBuilder& Lq(double lq) { return Set(m_r.m_dbl_Lq, lq); }
    // Clicks above Lq: their number and percentage, or the percentage alone.
    TestResultsBuilder& AboveLq(int32_t number, double percent) {
        return Set(m_r.m_lngClicksLqNumber, number).Percent(percent);
    }
    TestResultsBuilder& Percent(double percent) { return Set(m_r.m_dblClicksLqPrcnt, percent); }
    TestResultsBuilder& Duration(int32_t seconds) { return Set(m_r.m_lngDurationInSec, seconds); }
    // The exception rules used: the 600 ms rule and the refrigerator rule's count.
    TestResultsBuilder& Exceptions(bool rule600, int32_t fridgeRules) {
        return Set(m_r.m_blnRule600Used, rule600).Set(m_r.m_lngNumFridgeRules, fridgeRules);
    }
    TestResultsBuilder& Settings(const cChannelMeasSettings& channel) {
        m_r.m_ChannelMeasSettings.CopyFrom(channel);
        return *this;
    }
    TestResultsBuilder& Verdict(TestStatus status) { return Set(m_r.m_eTestStatus, status); }
    // Whether the results hold an evaluation (false: the channel reads "Invalid").
    TestResultsBuilder& Valid(bool valid = true) { return Set(m_r.m_blnValid, valid); }

private:
    template <class Field, class Value>
    TestResultsBuilder& Set(Field& field, Value value) {
        field = value;
        return *this;
    }

    cTestResults& m_r;
};

inline TestResultsBuilder Results(cTestResults& results) {
    return TestResultsBuilder(results);
}

}  // namespace tarvex::test
