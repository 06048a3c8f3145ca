// Exploring a measurement in the main window: the end graph after a Load
// is the run's picture, the disturbance table, and what the window tells of
// its state.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <array>

#include "WindowFixture.h"
#include "data/MeasurementSet.h"
#include "data/ResultBuffer.h"
#include "evaluation/DisturbanceList.h"
#include "evaluation/ui/DisturbanceTable.h"
#include "graphs/ui/GraphPanel.h"
#include "reports/ui/ReportWindow.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// The bundled example (tests/data lies two folders below the source root).
const QString kExample =
    QStringLiteral(TARVEX_TEST_DATA_DIR "/../../resources/examples/example_one_channel.txt");

QString Copy(const QString& from, const QString& to) {
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to));
    return to;
}

}  // namespace

// The display traces are decimated for the picture's width. Loading from a
// settings page once took the width of the hidden graph page, and the loaded
// traces came out squeezed or stretched (a doubled, hollow QP line).
TEST_F(WindowTest, ALoadedMeasurementLooksAsAfterItsRunFromAnyPage) {
    Open(false);
    messages.openPath = Copy(kExample, temp.filePath("example.txt"));
    ASSERT_NE(Control<QTabWidget>("TabMain")->currentIndex(), ui::MeasurementWindow::kTraceTab);
    Control<QAction>("load_menu")->trigger();
    ASSERT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), ui::MeasurementWindow::kTraceTab);
    QWidget* view = window->Graph().findChild<QWidget*>(QStringLiteral("PicSprite"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(state.GraphPictureWidth, view->width());
    const QImage fromSettings = window->Graph().PictureImage().copy();

    // With the graph page shown, the width the run takes too.
    Control<QAction>("load_menu")->trigger();
    EXPECT_EQ(window->Graph().PictureImage(), fromSettings);

    // A cancelled load leaves the user on the page he was on.
    ClickTab(1);
    messages.openPath = QString();
    Control<QAction>("load_menu")->trigger();
    EXPECT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), 1);
}

TEST_F(WindowTest, ReportHeaderBoxesSayWhatTheyHoldAndTabInPrintedOrder) {
    LoadSettings(false);
    ui::ReportWindow report(ui::ReportContext{state, messages, wait, [] { return false; }, {}, {}});
    report.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
    const char* printed[] = {"Company_name", "Device_name", "operator_name", "OperatingCond", "comment"};
    QWidget* box = report.findChild<QWidget*>(QLatin1String(printed[0]));
    ASSERT_NE(box, nullptr);
    box->setFocus();
    for (const char* name : printed) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(name));
        EXPECT_FALSE(QApplication::focusWidget()->accessibleName().isEmpty()) << name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Emptied, a box still says what goes in it.
    auto* device = report.findChild<QLineEdit*>(QStringLiteral("Device_name"));
    device->clear();
    EXPECT_EQ(device->placeholderText(), "Device under test");
}

namespace {

// The cells of `tarvex-cli list FILE --csv`, without the channel column.
QList<QStringList> CliRows(const QString& file) {
    QProcess p;
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"list", file, "--csv"});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QList<QStringList> rows;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        rows << lines[i].split(',').mid(1);
    return rows;
}

}  // namespace

TEST_F(WindowTest, TheDisturbanceTableIsTheListCommandsAndARowZoomsTheGraphToIt) {
    Open(false);
    messages.openPath = Copy(kExample, temp.filePath("example.txt"));
    Control<QAction>("load_menu")->trigger();
    Click(Control<QPushButton>("cmdStartAnalysis"));
    ClickTab(ui::MeasurementWindow::kDisturbancesTab);
    auto* table = Control<QWidget>("disturbanceTable");
    auto* view = Control<QTableView>("tblDisturbances");
    ASSERT_TRUE(table && view);
    EXPECT_TRUE(view->isVisible());
    // The graph lies under the table on this page.
    EXPECT_TRUE(window->Graph().isVisible());

    const auto& rows = static_cast<ui::DisturbanceTable*>(table)->ShownTexts();
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows, CliRows(messages.openPath.value()));

    // A click on the third row zooms the end graph to its disturbance.
    EXPECT_FALSE(window->Graph().Zoomed());
    const QRect third = view->visualRect(view->model()->index(2, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.center());
    ASSERT_TRUE(window->Graph().Zoomed());
    const double start =
        view->model()->index(2, kDistStart).data().toString().section(':', 2).toDouble() +
        60 * view->model()->index(2, kDistStart).data().toString().section(':', 1, 1).toInt();
    const auto shown = window->Graph().VisibleTime();
    EXPECT_LT(shown.begin_s, start);
    EXPECT_GT(shown.end_s, start);
    EXPECT_LT(shown.end_s - shown.begin_s, 1.0);

    // A double click opens its detail, named after it.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third.center());
    QWidget* detail = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "DisturbanceDetailWindow" && w->isVisible()) detail = w;
    }
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->windowTitle().startsWith(
        QStringLiteral("Disturbance 3 of %1 - Channel 1, ").arg(rows.size())))
        << detail->windowTitle().toStdString();

    // Sorted by the PK peak, highest first; then only those above Lq.
    view->sortByColumn(kDistPK, Qt::DescendingOrder);
    const auto sorted = static_cast<ui::DisturbanceTable*>(table)->ShownTexts();
    for (qsizetype i = 1; i < sorted.size(); ++i)
        EXPECT_GE(sorted[i - 1][kDistPK].toDouble(), sorted[i][kDistPK].toDouble());
    Click(Control<QCheckBox>("chkAboveLq"));
    for (const QStringList& r : static_cast<ui::DisturbanceTable*>(table)->ShownTexts())
        EXPECT_EQ(r[kDistAboveLq], "yes");

    // Back on "Trace" the graph is there, still zoomed.
    ClickTab(ui::MeasurementWindow::kTraceTab);
    EXPECT_TRUE(window->Graph().isVisible());
    EXPECT_TRUE(window->Graph().Zoomed());
}

TEST_F(WindowTest, TheVerdictRowAndTheReportTitlesNameTheResult) {
    Open(false);
    messages.openPath = Copy(TARVEX_TEST_DATA_DIR "/analyse_fail.txt", temp.filePath("fail.txt"));
    auto* verdict = Control<QLabel>("lblVerdict2_1");
    ASSERT_NE(verdict, nullptr);
    EXPECT_EQ(verdict->text(), "-");
    Control<QAction>("load_menu")->trigger();
    // The loaded file's own verdict until it is analysed again.
    const QString fromFile = state.g_ResultBuffer[1]->m_ReportFacts.Result;
    EXPECT_EQ(fromFile, "PASSED");
    EXPECT_EQ(verdict->text(), fromFile);
    Click(Control<QPushButton>("cmdStartAnalysis"));
    // 10 s of data: an incomplete observation stands beside the verdict.
    EXPECT_EQ(verdict->text(), "FAILED (incomplete)");
    EXPECT_EQ(verdict->palette().color(QPalette::WindowText), QColor(200, 0, 0));

    // The report window that the analysis opened names its channel.
    const QString frequency = state.g_MeasSettings.GetChannelMeasSetting(1).Frequency_String();
    bool found = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "ReportWindow" && w->isVisible()) {
            EXPECT_EQ(w->windowTitle(), "Print test report - Channel 1, " + frequency);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(WindowTest, APausedRunSaysSoAndTheRunItemsHaveKeys) {
    Open(false);
    EXPECT_EQ(Control<QAction>("Start_men")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(Control<QAction>("Stop_men")->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(Control<QAction>("continue_menu")->shortcut(), QKeySequence(Qt::Key_F7));

    RunView paused;
    paused.state = RunState::Stopped;
    paused.continueEnabled = true;
    window->RunViewChanged(paused);
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("paused"))
        << window->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(Control<QGroupBox>("fraRemaining")->title(), "Remaining time (paused)");

    RunView going = paused;
    going.state = RunState::Running;
    going.measuring = true;
    window->RunViewChanged(going);
    EXPECT_FALSE(window->statusBar()->currentMessage().contains("paused"));
    EXPECT_EQ(Control<QGroupBox>("fraRemaining")->title(), "Remaining time");
    EXPECT_EQ(Control<QLabel>("lblVerdict2_1")->text(), "Live");
    window->RunViewChanged(RunView{});
}

TEST_F(WindowTest, SaveAllChannelsThenLoadTheSetFromAnyOneFile) {
    Open(true);
    // A set as "Save all channels as..." names it, made of the four test files.
    for (int32_t n = 1; n <= 4; ++n) {
        Copy(QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse4_ch%1.txt").arg(n),
             temp.filePath(QStringLiteral("Lab_ch%1_%2kHz.txt")
                               .arg(n)
                               .arg(state.g_MeasSettings.GetChannelMeasSetting(n).Frequency_kHz())));
    }
    messages.openPath = temp.filePath("Lab_ch3_1400kHz.txt");
    Control<QAction>("load_set_menu")->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);  // one question for the four files
    for (int32_t n = 1; n <= 4; ++n)
        ASSERT_TRUE(state.g_ResultBuffer[static_cast<size_t>(n)]->m_ReportFacts.Loaded) << n;
    EXPECT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), ui::MeasurementWindow::kTraceTab);

    messages.shown.clear();
    messages.savePath = temp.filePath("Again.txt");
    Control<QAction>("save_set_menu")->trigger();
    EXPECT_TRUE(messages.shown.empty());
    for (int32_t n = 1; n <= 4; ++n) {
        const QString name = MeasurementSetFile(
            temp.filePath("Again"), n, state.g_MeasSettings.GetChannelMeasSetting(n).Frequency_kHz());
        ASSERT_TRUE(QFile::exists(name)) << name.toStdString();
    }

    // Loaded back from the first: the same samples in every channel.
    std::array<std::vector<float>, 5> before;
    for (int32_t n = 1; n <= 4; ++n) {
        auto& b = *state.g_ResultBuffer[static_cast<size_t>(n)];
        before[n].resize(static_cast<size_t>(b.PKFileLength() / 4));
        b.ReadPKBlock(0, before[n].data(), static_cast<int64_t>(before[n].size()));
    }
    messages.openPath = temp.filePath("Again_ch1_150kHz.txt");
    Control<QAction>("load_set_menu")->trigger();
    for (int32_t n = 1; n <= 4; ++n) {
        auto& b = *state.g_ResultBuffer[static_cast<size_t>(n)];
        std::vector<float> after(static_cast<size_t>(b.PKFileLength() / 4));
        b.ReadPKBlock(0, after.data(), static_cast<int64_t>(after.size()));
        EXPECT_EQ(after, before[n]) << n;
    }
}
