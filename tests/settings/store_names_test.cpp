// The store's value names, text forms and defaults are shared with every
// earlier installation of the program: a renamed value or a changed form
// silently loses a lab's settings. The two store files under tests/fixtures hold
// them as typed from the program's store table, not as the code writes them.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <map>

#include "TempEnv.h"
#include "base/RegistryStore.h"
#include "settings/MeasSettings.h"

using namespace tarvex;

namespace {

std::map<QString, QString> StoredValues(const QString& iniFile) {
    QSettings ini(iniFile, QSettings::IniFormat);
    std::map<QString, QString> values;
    for (const QString& key : ini.allKeys())
        values[key] = ini.value(key).toString();
    return values;
}

QString Golden(const char* name) {
    return QStringLiteral(TARVEX_TEST_DATA_DIR "/") + name;
}

}  // namespace

TEST(StoreNames, AnEmptyStoreReadsTheDefaultsAndWritesThemBack) {
    test::TempEnv env;
    cMeasSettings s;  // a one-channel receiver
    ASSERT_TRUE(s.DeSerializeMeasSettings(env.Store()));
    ASSERT_TRUE(s.SerializeMeasSettings(env.Store()));
    const auto written = StoredValues(env.ConfigHome() + "/Norvik/Tarvex.ini");
    auto golden = StoredValues(Golden("store_defaults.ini"));
    ASSERT_FALSE(golden.empty());
#ifndef _WIN32
    // Away from Windows the report folder defaults to the user's documents;
    // the file holds the Windows default.
    EXPECT_EQ(golden["ReportSettings/ReportPath"], "C:\\Documents and Settings\\instrument\\My Documents\\");
    golden["ReportSettings/ReportPath"] = DefaultReportPath();
#endif
    for (const auto& [key, value] : golden) {
        const auto it = written.find(key);
        if (it == written.end()) {
            ADD_FAILURE() << "not written: " << key.toStdString();
        } else {
            EXPECT_EQ(it->second, value) << key.toStdString();
        }
    }
    for (const auto& [key, value] : written)
        EXPECT_TRUE(golden.count(key)) << "not a value of the store: " << key.toStdString();
}

TEST(StoreNames, EveryValueIsReadUnderItsNameAndWrittenBackInItsForm) {
    test::TempEnv env;
    const QString ini = env.Path() + "/sample.ini";
    ASSERT_TRUE(QFile::copy(Golden("store_sample.ini"), ini));
    cRegistryStore store = cRegistryStore::ForProgramFile(ini);
    cMeasSettings s;
    ASSERT_TRUE(s.DeSerializeMeasSettings(store));

    EXPECT_EQ(s.m_strRH_CompanyName, "Acme Labs");
    EXPECT_EQ(s.m_strRH_DeviceName, "Mixer X2");
    EXPECT_EQ(s.m_strRH_Operator, "J. Doe");
    EXPECT_EQ(s.m_strRH_OpCond, "Speed 3");
    EXPECT_EQ(s.m_strRH_Comment, "first line\r\nsecond line");
    EXPECT_EQ(s.m_strReportPath, "D:\\Reports\\");
    EXPECT_EQ(s.m_strReportName, "Lab_Report");
    EXPECT_EQ(s.m_strReportNameTmp, "Lab_Report");
    EXPECT_EQ(s.Duration_h, 1);
    EXPECT_EQ(s.Duration_m, 30);
    EXPECT_EQ(s.Duration_s, 15);
    EXPECT_EQ(s.TestDurationNoClicks, 120);
    EXPECT_FALSE(s.TestDurationType);
    EXPECT_TRUE(s.blnAttenuation);
    EXPECT_EQ(s.HeldAttenuation(), 12.5);
    EXPECT_EQ(s.Correction, -1.25);
    EXPECT_EQ(s.m_eLisnType, 3);
    EXPECT_EQ(s.m_eLisnPhase, 2);
    EXPECT_TRUE(s.m_blnLisnFilter);
    EXPECT_EQ(s.FactorF, 0.66);
    EXPECT_EQ(s.dblUserDefinedClickRate(), 3.75);
    EXPECT_EQ(s.lngSwitchingOperations, 41);
    EXPECT_EQ(s.N_Type, 2);
    EXPECT_EQ(s.m_ClicksEnd, 1);
    EXPECT_EQ(s.m_lngInterpretation2, 3);
    EXPECT_TRUE(s.m_ForceFFS);
    EXPECT_TRUE(s.m_NoLiveAnalysis);
    EXPECT_FALSE(s.m_blnRepetitiveIgniters) << "the stored option never switches it on";
    EXPECT_TRUE(s.m_blnDenanLaw);
    EXPECT_EQ(s.m_FDType, 1);
    EXPECT_EQ(s.m_Interpretation, 2) << "derived from the edition, never read";
    EXPECT_EQ(s.Input_, 2);
    ASSERT_EQ(s.ChannelCount(), 1);
    const cChannelMeasSettings& ch = s.GetChannelMeasSetting(1);
    EXPECT_EQ(ch.Frequency_kHz(), 200);
    EXPECT_EQ(ch.Color(), 0xFF00FFu) << "the stored colour is never read";
    EXPECT_EQ(ch.Limit_dBuV, 60.5);
    EXPECT_EQ(ch.dblPkMargin, 2.5);
    EXPECT_FALSE(ch.blnActive);
    EXPECT_EQ(ch.dblChannelCorrection, 0.5);

    // Written back, every value has its name and its text form again.
    ASSERT_TRUE(s.SerializeMeasSettings(env.Store()));
    EXPECT_EQ(StoredValues(env.ConfigHome() + "/Norvik/Tarvex.ini"),
              StoredValues(Golden("store_sample.ini")));
}
