// The report windows' titles.
#include <gtest/gtest.h>

#include "reports/ReportPlacement.h"
#include "settings/MeasSettings.h"

using namespace tarvex;

// With MCM set, the test-report title gets the channel and that channel's frequency text. "Flow
// diagram" keeps its plain title for channel 5 and for channel 0.
TEST(ReportPlacement, TitlesNameChannelAndFrequency) {
    cMeasSettings s;
    s.MCM = true;
    s.SetToDefault();
    EXPECT_EQ(ChannelWindowTitle("Print test report", s, 2),
              "Print test report - Channel 2, " + s.GetChannelMeasSetting(2).Frequency_String());
    EXPECT_EQ(ChannelWindowTitle("Flow diagram", s, 5), "Flow diagram");
    EXPECT_EQ(ChannelWindowTitle("Flow diagram", s, 0), "Flow diagram");
}
