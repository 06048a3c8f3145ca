/*
 * Tests cMeasSettings and its per-channel items as plain values and through a cRegistryStore from
 * a temporary environment. MCM, or MCM_av before loading, has to be set before SetToDefault or
 * DeSerializeMeasSettings, because it decides whether one or four channel items are built.
 * Automatic attenuation is taken from a fake IReceiverAttenuation, which records every value it is
 * sent. The persistence tests write raw strings into the store and check what loading makes of
 * them, including command-line options and a decimal-comma locale.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CommaLocale.h"
#include "TempEnv.h"
#include "base/RegistryStore.h"
#include "settings/MeasSettings.h"

using namespace tarvex;

namespace {

// A receiver that sets whatever it is told and remembers it.
struct FakeReceiver : IReceiverAttenuation {
    // sent records each value asked for, in order. A reply of zero or more is returned instead of
    // the value sent.
    std::vector<double> sent;
    double reply = -1;  // < 0: echo the value sent
    double SetReceiverAttenuation(double a) override {
        sent.push_back(a);
        return reply < 0 ? a : reply;
    }
};

void MakeDefaults(cMeasSettings& s, bool fourChannels) {
    s.MCM = fourChannels;
    s.SetToDefault();
}

}  // namespace

// The expected dark shades are fixed per colour; a value with only the top byte set gives 0.
TEST(ChannelSettings, ColoursAndTheirDarkShades) {
    const struct {
        uint32_t color, dark;
    } cases[] = {{0xFF00FF, 0xA000A0}, {0x00FF80, 0x00A021}, {0x00FFFF, 0x00A0A0},
                 {0xFFFF00, 0xA0A000}, {0x5E5F60, 0x5E0001}, {0xFF000000, 0}};
    cChannelMeasSettings ch;
    for (const auto& c : cases) {
        ch.SetColor(c.color);
        EXPECT_EQ(ch.ColorDark(), c.dark) << std::hex << c.color;
    }
    // ShiftColor adds to each byte and clamps: 0x10+10=0x1A, 0xF0+10=0xFA, and 0xFA+10=260 becomes
    // 0xFF.
    EXPECT_EQ(cChannelMeasSettings::ShiftColor(0x10F0FA, 10), 0x1AFAFF);  // clamps at 255
}

// The unit follows the size: below 1 kHz is shown in Hz, and 1000 kHz still reads in kHz, while
// 1400 becomes MHz and 1e6 becomes GHz. The digits are kept unrounded, so 1234.5678 reads
// "1.2345678 MHz".
TEST(ChannelSettings, FrequencyText) {
    const struct {
        double kHz;
        const char* text;
    } cases[] = {{0.5, "500 Hz"},   {150, "150 kHz"}, {1000, "1000 kHz"},          {1400, "1.4 MHz"},
                 {30000, "30 MHz"}, {1e6, "1 GHz"},   {1234.5678, "1.2345678 MHz"}};
    cChannelMeasSettings ch;
    for (const auto& c : cases) {
        ch.SetFrequency_kHz(c.kHz);
        EXPECT_EQ(ch.Frequency_String(), c.text);
    }
}

// Channels are numbered from 1, and lngIndex matches the number. Asking a one-channel setting for
// channel 2 throws std::out_of_range.
TEST(MeasSettings, DefaultsForOneAndFourChannels) {
    cMeasSettings one;
    MakeDefaults(one, false);
    ASSERT_EQ(one.ChannelCount(), 1);
    EXPECT_EQ(one.GetChannelMeasSetting(1).Frequency_kHz(), 150);
    EXPECT_EQ(one.GetChannelMeasSetting(1).Limit_dBuV, 66);
    EXPECT_EQ(one.GetChannelMeasSetting(1).ColorDark(), 0xA000A0u);
    EXPECT_EQ(one.GetMeasDuration_s(), 7200);
    EXPECT_EQ(one.m_strReportName, "TVX_TestReport_");
    EXPECT_THROW(one.GetChannelMeasSetting(2), std::out_of_range);

    cMeasSettings four;
    MakeDefaults(four, true);
    ASSERT_EQ(four.ChannelCount(), 4);
    const double f[] = {150, 500, 1400, 30000}, l[] = {66, 56, 56, 60};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(four.GetChannelMeasSetting(i).Frequency_kHz(), f[i - 1]);
        EXPECT_EQ(four.GetChannelMeasSetting(i).Limit_dBuV, l[i - 1]);
        EXPECT_EQ(four.GetChannelMeasSetting(i).lngIndex, i);
    }
}

// Each Attenuation() call in automatic mode sends the smallest limit minus 20 dB to the receiver.
// Four-channel defaults give 56-20=36 and one channel gives 66-20=46. A limit of 15 gives -5,
// which is sent and returned as 0.
TEST(MeasSettings, AutomaticAttenuationAsksTheReceiverEveryTime) {
    FakeReceiver rx;
    cMeasSettings s;
    MakeDefaults(s, true);
    s.blnAttenuation = false;
    EXPECT_EQ(s.Attenuation(), 0) << "no receiver: a failed exchange gives 0";
    s.SetReceiver(&rx);
    EXPECT_EQ(s.Attenuation(), 36);
    s.ChannelSettings.resize(1);
    EXPECT_EQ(s.Attenuation(), 46);
    s.GetChannelMeasSetting(1).Limit_dBuV = 15;
    EXPECT_EQ(s.Attenuation(), 0);
    EXPECT_EQ(rx.sent, (std::vector<double>{36, 46, 0}));
    // A reply below zero still makes the fake echo, so the 46 it is sent comes back.
    rx.reply = -5;  // a negative setting reported back
    s.GetChannelMeasSetting(1).Limit_dBuV = 66;
    EXPECT_EQ(s.Attenuation(), 46);
    s.blnAttenuation = true;
    s.SetAttenuation(12);
    EXPECT_EQ(s.Attenuation(), 12);
    // The sends are 36, 46, 0 and 46. The manual value 12 is returned without a fifth send.
    EXPECT_EQ(rx.sent.size(), 4u) << "manual mode sends nothing";
}

// Without MCM the exact time is read back as 500.0. With MCM the stored 499.973 comes back. Once
// m_blnUseAlterAnalMeasTime is set, the alternative time wins in either mode.
TEST(MeasSettings, SamplePeriodFollowsTheMode) {
    cMeasSettings s;
    s.SetExactMeasTime_us(499.973);
    EXPECT_EQ(s.ExactMeasTime_us(), 500.0);
    s.MCM = true;
    EXPECT_EQ(s.ExactMeasTime_us(), 499.973);
    s.SetAlterAnalysisMeasTime_us(488.5);
    s.m_blnUseAlterAnalMeasTime = true;
    EXPECT_EQ(s.ExactMeasTime_us(), 488.5);
    s.MCM = false;
    EXPECT_EQ(s.ExactMeasTime_us(), 488.5);
}

// CopyFrom leaves the report-header texts of the target alone and gives it channel items of its
// own. IsEqual ignores m_eLisnType but compares Duration_s.
TEST(MeasSettings, CopyFromMakesAnEqualIndependentCopyWithoutTheReportTexts) {
    cMeasSettings src, dst;
    MakeDefaults(src, true);
    src.blnAttenuation = true;
    src.SetAttenuation(17);
    src.GetChannelMeasSetting(3).dblPkMargin = 2.5;
    dst.m_strRH_CompanyName = "Lab";
    dst.m_strReportName = "keep";
    dst.CopyFrom(src);
    EXPECT_TRUE(dst.IsEqual(src));
    EXPECT_EQ(dst.m_strRH_CompanyName, "Lab");
    EXPECT_EQ(dst.m_strReportName, "keep");
    dst.GetChannelMeasSetting(3).dblPkMargin = 3;
    EXPECT_EQ(src.GetChannelMeasSetting(3).dblPkMargin, 2.5) << "channel items are not shared";
    EXPECT_FALSE(dst.IsEqual(src));
    dst.GetChannelMeasSetting(3).dblPkMargin = 2.5;
    dst.m_eLisnType = 3;  // not compared
    EXPECT_TRUE(dst.IsEqual(src));
    dst.Duration_s = 1;
    EXPECT_FALSE(dst.IsEqual(src));
}

// The copy holds the automatic value asked at copy time, 46, which is what manual mode then
// returns.
TEST(MeasSettings, AutomaticAttenuationIsFrozenByCopyFrom) {
    FakeReceiver rx;
    cMeasSettings src, dst;
    MakeDefaults(src, false);
    src.blnAttenuation = false;
    src.SetReceiver(&rx);
    dst.CopyFrom(src);
    dst.blnAttenuation = true;
    EXPECT_EQ(dst.Attenuation(), 46);
}

// ---- persistence ----

class SettingsStore : public ::testing::Test {
protected:
    // env is declared before store, so the reference binds to an environment that already exists.
    // Each test gets an empty store of its own.
    test::TempEnv env;
    void Store(const char* section, const char* name, const char* value) {
        env.Store().SaveProgramSetting(section, name, value);
    }
    cRegistryStore& store = env.Store();
};

// Loading from an empty store gives values of its own, e.g. 120 s and a report name without the
// trailing underscore, unlike SetToDefault.
TEST_F(SettingsStore, EmptyStoreOneChannelReceiver) {
    cMeasSettings s;
    ASSERT_TRUE(s.DeSerializeMeasSettings(store));
    EXPECT_EQ(s.GetMeasDuration_s(), 120);
    EXPECT_TRUE(s.TestDurationType);
    EXPECT_EQ(s.TestDurationNoClicks, 40);
    EXPECT_EQ(s.m_ClicksEnd, 0);
    EXPECT_FALSE(s.blnAttenuation);
    EXPECT_EQ(s.Input_, 1);
    EXPECT_EQ(s.m_FDType, 2);
    EXPECT_EQ(s.m_Interpretation, 1);
    EXPECT_EQ(s.FactorF, 1);
    ASSERT_EQ(s.ChannelCount(), 1);
    EXPECT_EQ(s.GetChannelMeasSetting(1).Frequency_kHz(), 150);
    EXPECT_EQ(s.GetChannelMeasSetting(1).Limit_dBuV, 66);
    EXPECT_TRUE(s.GetChannelMeasSetting(1).blnActive);
    EXPECT_EQ(s.m_strReportName, "TVX_TestReport");
    EXPECT_EQ(s.m_strReportNameTmp, "TVX_TestReport");
    EXPECT_EQ(s.m_strRH_Comment,
              "### Change default entries for report header in\r\nSettings -> Report Header ... ###");
}

// With a four-channel receiver, DenanLaw moves channel 2 from 500 to 550 kHz. The stored frequency
// and colour of channel 1 do not change the result.
TEST_F(SettingsStore, FourChannelReceiverWithAndWithoutDenanLaw) {
    for (const bool denan : {false, true}) {
        Store("MeasSettings", "DenanLaw", denan ? "1" : "0");
        Store("MeasSettings\\ChannelSettings_1", "Frequency_kHz", "200");  // ignored with four channels
        Store("MeasSettings\\ChannelSettings_1", "Color", "255");          // never read
        cMeasSettings s;
        s.MCM_av = true;
        s.DeSerializeMeasSettings(store);
        ASSERT_EQ(s.ChannelCount(), 4);
        const double f[] = {150, denan ? 550.0 : 500.0, 1400, 30000}, l[] = {66, 56, 56, 60};
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(s.GetChannelMeasSetting(i).Frequency_kHz(), f[i - 1]);
            EXPECT_EQ(s.GetChannelMeasSetting(i).Limit_dBuV, l[i - 1]);
        }
        EXPECT_EQ(s.GetChannelMeasSetting(1).Color(), 0xFF00FFu);
    }
}

// Force_FFS stored as 1 keeps a four-channel receiver at one channel, and only then is the stored
// frequency of 200 kHz read.
TEST_F(SettingsStore, StoredFrequencyCountsInOneChannelModeOnly) {
    Store("MeasSettings\\ChannelSettings_1", "Frequency_kHz", "200");
    Store("MeasSettings", "Force_FFS", "1");
    cMeasSettings s;
    s.MCM_av = true;
    s.DeSerializeMeasSettings(store);
    EXPECT_FALSE(s.MCM);
    ASSERT_EQ(s.ChannelCount(), 1);
    EXPECT_EQ(s.GetChannelMeasSetting(1).Frequency_kHz(), 200);
}

// Values that fail to convert leave the field as it was before loading. A stored FD_Type of 0
// comes with an m_Interpretation of 2, against 1 for the empty store.
TEST_F(SettingsStore, UnconvertibleValuesKeepTheirField) {
    Store("MeasSettings", "Duration_m", "ten");
    Store("MeasSettings", "Correction", "1.5dB");
    Store("MeasSettings", "TestDurationType", "maybe");
    Store("MeasSettings", "FD_Type", "0");
    Store("MeasSettings\\ChannelSettings_1", "Limit_dBuV", "");
    cMeasSettings s;
    s.Duration_m = 7;
    s.Correction = 3;
    s.TestDurationType = false;
    ASSERT_TRUE(s.DeSerializeMeasSettings(store));
    EXPECT_EQ(s.Duration_m, 7);
    EXPECT_EQ(s.Correction, 3);
    EXPECT_FALSE(s.TestDurationType);
    EXPECT_EQ(s.m_FDType, 0);
    EXPECT_EQ(s.m_Interpretation, 2);
    EXPECT_EQ(s.GetChannelMeasSetting(1).Limit_dBuV, 66) << "channel default stays";
}

// Four channels are made only when the receiver allows them, Force_FFS is not stored, and the line
// does not ask for "-c". Igniters are on only with "-m ri" among the tokens looked at.
TEST_F(SettingsStore, CommandLineOptions) {
    const struct {
        const char* line;
        bool fourChannelReceiver;
        bool forceFFSStored;
        int channels;
        bool igniters;
    } cases[] = {
        {"-c s -m ri", true, false, 1, true},
        {"-c s -m ri", false, false, 1, true},
        {"-c s -m ri", true, true, 1, true},
        {"-C s -m ri", true, false, 4, true},
        {"-m ri", true, false, 4, true},
        {"", true, false, 4, false},
        {"/GPIB0::20::INSTR", true, false, 4, false},
        {"x y -c s", true, false, 4, false},  // one dash: only the first two tokens are looked at
    };
    for (const auto& c : cases) {
        Store("MeasSettings", "Force_FFS", c.forceFFSStored ? "1" : "0");
        Store("MeasSettings", "RepetitiveIgniters", "1");  // never switches the option on
        cMeasSettings s;
        s.MCM_av = c.fourChannelReceiver;
        s.DeSerializeMeasSettings(store, c.line);
        const bool expectFour = c.fourChannelReceiver && !c.forceFFSStored && c.channels == 4;
        EXPECT_EQ(s.ChannelCount(), expectFour ? 4 : 1) << c.line;
        EXPECT_EQ(s.m_blnRepetitiveIgniters, c.igniters) << c.line;
        // A leading "-c" also sets m_ForceFFS and clears MCM_av, so later loads stay at one
        // channel.
        if (QString(c.line).startsWith("-c ")) {
            EXPECT_TRUE(s.m_ForceFFS);
            EXPECT_FALSE(s.MCM_av);
        }
    }
}

// Nearly every field is moved off its default before saving, so IsEqual after loading shows they
// survive the store.
TEST_F(SettingsStore, RoundTripIsEqual) {
    cMeasSettings a;
    a.MCM_av = true;
    a.MCM = true;
    a.SetToDefault();
    a.blnAttenuation = true;
    a.SetAttenuation(12.5);
    a.Correction = -1.25;
    a.FactorF = 0.66;
    a.SetdblUserDefinedClickRate(3.75);
    a.N_Type = 2;
    a.lngSwitchingOperations = 41;
    a.m_FDType = 1;
    a.m_Interpretation = 2;
    a.m_lngInterpretation2 = 3;
    a.m_NoLiveAnalysis = true;
    a.m_eLisnType = 3;
    a.m_eLisnPhase = 2;
    a.m_blnLisnFilter = true;
    a.GetChannelMeasSetting(2).dblPkMargin = 1.5;
    a.GetChannelMeasSetting(4).blnActive = false;
    a.GetChannelMeasSetting(3).dblChannelCorrection = 0.1;
    a.m_strRH_Comment = "two\r\nlines";
    ASSERT_TRUE(a.SerializeMeasSettings(store));

    cMeasSettings b;
    b.MCM_av = true;
    b.SetExactMeasTime_us(491.699);
    ASSERT_TRUE(b.DeSerializeMeasSettings(store));
    EXPECT_TRUE(b.IsEqual(a));
    EXPECT_EQ(b.m_strRH_Comment, a.m_strRH_Comment);
    EXPECT_EQ(b.m_eLisnType, 3);
    EXPECT_TRUE(b.m_blnLisnFilter);
    // Booleans are stored as "-1" and "0", and the sample period is written as "500".
    EXPECT_EQ(store.GetProgramSetting("MeasSettings", "blnAttenuation", ""), "-1");
    EXPECT_EQ(store.GetProgramSetting("MeasSettings\\ChannelSettings_4", "blnActive", ""), "0");
    EXPECT_EQ(store.GetProgramSetting("MeasSettings", "MeasTime_us", ""), "500");
}

// Under a decimal-comma locale, values are still written with a point. A comma value already in
// the store, such as "0,66", still loads.
TEST_F(SettingsStore, DecimalCommaLocaleStillStoresAPoint) {
    if (!test::UseDecimalCommaLocale()) GTEST_SKIP() << "no German locale can be built here";
    cMeasSettings a;
    a.SetToDefault();
    a.Correction = 1.5;
    a.SerializeMeasSettings(store);
    EXPECT_EQ(store.GetProgramSetting("MeasSettings", "Correction", ""), "1.5");
    Store("MeasSettings", "FactorF", "0,66");  // written by an older build on such a system
    cMeasSettings b;
    b.DeSerializeMeasSettings(store);
    EXPECT_EQ(b.Correction, 1.5);
    EXPECT_EQ(b.FactorF, 0.66);
    // The C locale is restored at the end so the tests that follow parse with a point again.
    test::RestoreCLocale();
}
