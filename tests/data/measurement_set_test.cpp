// "Save all channels as..." and "Load measurement set...": one base name
// and one question for the four files, the set found again from any one of
// them, a missing file named and nothing loaded then.
#include <QDir>
#include <QFileInfo>

#include "MeasDataFixture.h"
#include "data/MeasurementFileActions.h"
#include "data/MeasurementSet.h"
#include "data/ResultBuffer.h"

namespace tarvex::test {
namespace {

class MeasurementSetTest : public MeasDataTest {
protected:
    // Four channels of a one-minute test, each with its own levels.
    void Fill() {
        state->ElapsedSeconds = 60;
        for (int32_t n = 1; n <= 4; ++n) {
            for (int i = 0; i < 3000; ++i) {
                Buffer(n).AppendPK(20.0f + n + static_cast<float>(i % 7));
                Buffer(n).AppendQP(10.0f + n);
            }
            Buffer(n).m_TestResults.m_eTestStatus = kStatusPassed;
        }
    }
    QString Folder() const { return env.Path() + "/set"; }
};

TEST_F(MeasurementSetTest, SavedUnderOneBaseAndLoadedBackFromAnyOneFile) {
    Fill();
    ASSERT_TRUE(QDir().mkpath(Folder()));
    messages.savePath = Folder() + "/Kettle.txt";
    ASSERT_TRUE(SaveMeasurementSet(*state, messages, wait));
    EXPECT_EQ(messages.dialogs.size(), 1u);  // one dialog for the four files
    EXPECT_TRUE(messages.shown.empty());
    const QStringList names = QDir(Folder()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{"Kettle_ch1_150kHz.txt", "Kettle_ch2_500kHz.txt", "Kettle_ch3_1400kHz.txt",
                                  "Kettle_ch4_30000kHz.txt"}));

    // Saved again: one question for the files it replaces.
    messages.answers = {kResultCancel};
    EXPECT_FALSE(SaveMeasurementSet(*state, messages, wait));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("Kettle_ch4_30000kHz.txt"));

    // Loaded into a fresh program from the third file.
    auto loaded = NewState();
    std::swap(state, loaded);
    messages.shown.clear();
    messages.dialogs.clear();
    messages.openPath = Folder() + "/Kettle_ch3_1400kHz.txt";
    cMeasSettings tmp;
    tmp.CopyFrom(state->g_MeasSettings);
    ASSERT_TRUE(LoadMeasurementSet(*state, messages, wait, tmp));
    EXPECT_EQ(messages.dialogs.size(), 1u);
    ASSERT_EQ(messages.shown.size(), 1u);  // the one question before the data go
    EXPECT_TRUE(messages.shown[0].text.contains("Kettle (4 files)"));
    for (int32_t n = 1; n <= 4; ++n) {
        EXPECT_TRUE(Buffer(n).m_ReportFacts.Loaded) << n;
        EXPECT_EQ(Buffer(n).PKFileLength(), 3000 * 4) << n;
        Buffer(n).SeekQP(1);
        EXPECT_EQ(Buffer(n).ReadQP(), 10.0f + n) << n;
    }
}

TEST_F(MeasurementSetTest, AMissingFileIsNamedAndNothingIsLoaded) {
    Fill();
    ASSERT_TRUE(QDir().mkpath(Folder()));
    messages.savePath = Folder() + "/Kettle";
    ASSERT_TRUE(SaveMeasurementSet(*state, messages, wait));
    ASSERT_TRUE(QFile::remove(Folder() + "/Kettle_ch2_500kHz.txt"));
    messages.openPath = Folder() + "/Kettle_ch1_150kHz.txt";
    cMeasSettings tmp;
    tmp.CopyFrom(state->g_MeasSettings);
    const int64_t before = Buffer(1).PKFileLength();
    EXPECT_FALSE(LoadMeasurementSet(*state, messages, wait, tmp));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("Kettle_ch2_...kHz.txt"))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(Buffer(1).PKFileLength(), before);
    EXPECT_FALSE(Buffer(1).m_ReportFacts.Loaded);

    // A file not named as one of a set.
    messages.shown.clear();
    messages.openPath = Folder() + "/notes.txt";
    EXPECT_FALSE(LoadMeasurementSet(*state, messages, wait, tmp));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("not a file of a measurement set"));
}

// Files named as one set but measured in two runs: nothing is loaded, and
// the message names each file with its start.
TEST_F(MeasurementSetTest, FilesOfTwoRunsAreNotLoadedAsOneSet) {
    Fill();
    state->MeasStartText = "01.02.2025 09:00:00";
    ASSERT_TRUE(QDir().mkpath(Folder()));
    messages.savePath = Folder() + "/Kettle";
    ASSERT_TRUE(SaveMeasurementSet(*state, messages, wait));
    const QString fourth = Folder() + "/Kettle_ch4_30000kHz.txt";
    QByteArray bytes = ReadAll(fourth);
    bytes.replace("01.02.2025 09:00:00", "01.02.2025 10:30:00");
    WriteAll(fourth, bytes);
    messages.shown.clear();
    messages.openPath = Folder() + "/Kettle_ch1_150kHz.txt";
    cMeasSettings tmp;
    tmp.CopyFrom(state->g_MeasSettings);
    const int64_t before = Buffer(1).PKFileLength();
    EXPECT_FALSE(LoadMeasurementSet(*state, messages, wait, tmp));
    ASSERT_EQ(messages.shown.size(), 1u) << "refused before the question";
    const QString text = messages.shown[0].text;
    EXPECT_TRUE(text.contains("not one measurement")) << text.toStdString();
    EXPECT_TRUE(text.contains("Kettle_ch1_150kHz.txt: 01.02.2025 09:00:00")) << text.toStdString();
    EXPECT_TRUE(text.contains("Kettle_ch4_30000kHz.txt: 01.02.2025 10:30:00")) << text.toStdString();
    EXPECT_EQ(Buffer(1).PKFileLength(), before);
}

TEST(MeasurementSetNames, TheStemFindsEveryChannelWhateverItsFrequency) {
    TempEnv env;
    const QString dir = env.Path();
    for (const char* name : {"A_b_ch1_150kHz.txt", "A_b_ch2_550kHz.txt", "A_b_ch4_30000kHz.txt",
                             "A_ch3_1400kHz.txt", "A_b_ch3_1400kHz.txt.bak"}) {
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto set = FindMeasurementSet(dir + "/A_b_ch2_550kHz.txt", 4);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(QFileInfo((*set)[0]).fileName(), "A_b_ch1_150kHz.txt");
    EXPECT_EQ(QFileInfo((*set)[1]).fileName(), "A_b_ch2_550kHz.txt");
    EXPECT_TRUE((*set)[2].isEmpty());  // A_ch3 is another set's
    EXPECT_EQ(QFileInfo((*set)[3]).fileName(), "A_b_ch4_30000kHz.txt");
    EXPECT_FALSE(FindMeasurementSet(dir + "/A_b.txt", 4).has_value());
    EXPECT_EQ(MeasurementSetFile("/x/Base", 3, 1400), "/x/Base_ch3_1400kHz.txt");
}

}  // namespace
}  // namespace tarvex::test
