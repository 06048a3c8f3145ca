// File -> Load and Save, Quit and closing the main window.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include "WindowFixture.h"
#include "run/ui/ResultStrip.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Removes the target first because QFile::copy does not overwrite an existing file, then returns
// the target path so a caller can assign it straight to messages.openPath.
QString Copy(const QString& from, const QString& to) {
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to));
    return to;
}

}  // namespace

TEST_F(WindowTest, LoadFromTheFileMenuFillsTheWindow) {
    Open(false);
    messages.openPath = Copy(TARVEX_TEST_DATA_DIR "/measdata_saved.txt", temp.filePath("saved.txt"));
    Control<QAction>("load_menu")->trigger();
    // Load shows at least one message before it fills the window, and the first one is titled
    // "Warning"; only channel 1's column of the strip is checked after it.
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown[0].title, "Warning");
    auto& strip = window->Strip();
    EXPECT_EQ(GridLabel(strip, "lblClicks", 1)->text(), "10");
    EXPECT_EQ(GridLabel(strip, "lblClickRate", 1)->text(), "0.12");
    EXPECT_EQ(GridLabel(strip, "lblContDist", 1)->text(), "1");
    EXPECT_EQ(GridLabel(strip, "lblClicksGreateLq", 1)->text(), "3");
    // As an analysis shows it, not as the file keeps it ("( 12.5% )").
    EXPECT_EQ(GridLabel(strip, "lblClicksGreateLqPC", 1)->text(), "12.5");
    EXPECT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), ui::MeasurementWindow::kTraceTab);
    // The file's duration becomes the test duration.
    EXPECT_EQ(state.g_MeasSettings.GetMeasDuration_s(), 3725);
    EXPECT_EQ(Control<QLineEdit>("txtHours")->text(), "1");
    EXPECT_EQ(Control<QLineEdit>("txtMinutes")->text(), "02");
    EXPECT_EQ(Control<QLineEdit>("txtSeconds")->text(), "05");
    EXPECT_EQ(Control<QLabel>("ResLab")->text(), "\\06:12");
    EXPECT_TRUE(Control<QAction>("mnuPrint")->isEnabled());
    EXPECT_EQ(Find<QLabel>(strip, "lblMeasTime2_1")->text(), "Meas Time: 491.699 us");

    messages.savePath = temp.filePath("again.txt");
    Control<QAction>("save_menu")->trigger();
    QFile saved(temp.filePath("again.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file has CRLF line endings, so splitting on '\n' leaves a trailing '\r' on every
    // line, and each expected line includes it.
    const QList<QByteArray> lines = saved.readAll().split('\n');
    EXPECT_EQ(lines[0], "REPORT FACTS\r");
    const qsizetype pk = lines.indexOf("PK-VALUES\r");
    ASSERT_GT(pk, 0);
    EXPECT_EQ(lines[pk + 1], " 5 \r");
}

TEST_F(WindowTest, ARefusedFileChangesNothing) {
    Open(false);
    QFile f(temp.filePath("wrong.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QFile good(TARVEX_TEST_DATA_DIR "/measdata_saved.txt");
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    f.write("Report Facts" + good.readAll().mid(12));
    f.close();
    messages.openPath = f.fileName();
    const int duration = state.g_MeasSettings.GetMeasDuration_s();
    Control<QAction>("load_menu")->trigger();
    // Why, and no question about losing the current measurement first.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "Incorrect File Type!\r\nwrong.txt, line 1: expected \"REPORT FACTS\", found \"Report Facts\"");
    // A refused load leaves the window as it was: no clicks, the same duration, the first tab, and
    // channel 1 not marked as loaded.
    EXPECT_EQ(GridLabel(window->Strip(), "lblClicks", 1)->text(), "0");
    EXPECT_EQ(state.g_MeasSettings.GetMeasDuration_s(), duration);
    EXPECT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), 0);
    EXPECT_FALSE(state.g_ResultBuffer[1]->m_ReportFacts.Loaded);
}

TEST_F(WindowTest, QuitWritesTheStoreAndRemovesTheTemporaryFilesOnce) {
    Open(true);
    state.CreateResultBuffers();
    // Opening channel 3 and appending one QP value creates its QP file on disk, so the test can
    // check that Quit removes it.
    state.g_ResultBuffer[3]->InitBuffer(3, 1400);
    state.g_ResultBuffer[3]->AppendQP(1.5f);
    const QString qp = state.g_ResultBuffer[3]->QPFilePath();
    ASSERT_TRUE(QFile::exists(qp));
    // This is an empty file that matches a temporary-file name in the temp folder; Quit is
    // expected to delete it along with the QP file.
    QFile leftover(temp.filePath("ScanValues_2.txt"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    state.g_MeasSettings.Duration_m = 17;

    Control<QAction>("quit_men")->trigger();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Stored("MeasSettings", "Duration_m"), "17");
    EXPECT_EQ(Stored("MeasSettings\\ChannelSettings_4", "Limit_dBuV"), "60");
    EXPECT_FALSE(QFile::exists(qp));
    EXPECT_FALSE(QFile::exists(leftover.fileName()));

    // After the quit, a new duration followed by a close and a second EndProgram must change
    // nothing: ended stays 1 and the store keeps 17.
    state.g_MeasSettings.Duration_m = 18;
    window->close();
    window->EndProgram();
    EXPECT_EQ(ended, 1) << "EndProgram runs once";
    EXPECT_EQ(Stored("MeasSettings", "Duration_m"), "17");
}

TEST_F(WindowTest, ClosingTheWindowSavesThePanelsWithoutAskingTheReceiver) {
    receiver.session = true;
    Open(true);
    ASSERT_FALSE(window->m_TmpMeasSettings.blnAttenuation);
    const size_t asked = receiver.attenuation.size();
    // Opening with a session already asked the receiver for the attenuation. The close below must
    // not ask again, so the count of requests stays the same.
    ASSERT_GT(asked, 0u) << "the automatic attenuation is the receiver's";
    window->m_TmpMeasSettings.Duration_s = 33;
    window->close();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(receiver.attenuation.size(), asked);
    EXPECT_EQ(Stored("MeasSettings", "Duration_s"), "33");
    EXPECT_EQ(Stored("MeasSettings", "Attenuation"), "36");
}

TEST_F(WindowTest, ClosingWaitsForASaveToEnd) {
    Open(false);
    // While a measurement file is busy, neither close nor EndProgram ends the program. A later
    // save_menu trigger, even with its file dialog cancelled, completes the close that was held
    // back.
    state.MeasurementFileBusy = true;
    window->close();
    EXPECT_TRUE(window->isVisible());
    window->EndProgram();
    EXPECT_EQ(ended, 0);
    state.MeasurementFileBusy = false;
    messages.savePath.reset();  // the user cancels the file dialog
    Control<QAction>("save_menu")->trigger();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(window->isVisible());
}
