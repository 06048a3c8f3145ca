/*
 * Checks the error reporting functions through an observer that collects each ErrorReport in call
 * order, and checks the log file those reports are appended to. Each test gets its own TempEnv, so
 * log and state paths differ between tests. The last test checks DebugLog on its own, joining
 * lines with CRLF and capping its text at kMaxChars.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <vector>

#include "TempEnv.h"
#include "base/DebugLog.h"
#include "base/ErrorSink.h"

using namespace tarvex;

// The observer is installed in SetUp and cleared in TearDown, so a later report cannot push into
// the vector of a fixture that no longer exists.
class ErrorSink : public ::testing::Test {
protected:
    void SetUp() override {
        SetReportObserver([this](const ErrorReport& r) { reports.push_back(r); });
    }
    void TearDown() override { SetReportObserver(nullptr); }
    test::TempEnv env;
    std::vector<ErrorReport> reports;
};

// Each report function yields a fixed text, style number and title, and reports arrive in call
// order. Multi-part shapes join their parts with CRLF.
TEST_F(ErrorSink, EveryShapeHasItsTextStyleAndTitle) {
    ReportPlain("Overflow");
    ReportNumberAndLine(6, 120);
    ReportSource("Tarvex");
    ReportVisaInitFailure();
    ReportVisaName("VI_ERROR_TMO");
    ReportNumberBlock(2000, "VI_ERROR_IO");
    ReportFullBlock(9, "Subscript out of range", "EndMeas", 20);
    const ErrorReport expected[] = {
        {"Overflow", 1, "ERROR"},
        {"6 120", 1, "ERROR"},
        {"Tarvex", 1, "ERROR"},
        {"Error while initializing VISA", 16, "Error"},
        {"VI_ERROR_TMO", 16, "Error"},
        {"Errornumber : 2000\r\nVI_ERROR_IO", 48, "Error"},
        {"Error Number: 9\r\nDescription: Subscript out of range\r\nSource: EndMeas\r\nLine: 20", 16,
         "Error!"},
    };
    ASSERT_EQ(reports.size(), std::size(expected));
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].text, expected[i].text);
        EXPECT_EQ(reports[i].style, expected[i].style);
        EXPECT_EQ(reports[i].title, expected[i].title);
    }
}

// Each log line is tab-separated and starts with an ISO timestamp with milliseconds. The CRLF
// inside a numbered block is written as " | ", which keeps each report on one line.
TEST_F(ErrorSink, ReportsAreLoggedWithATimestamp) {
    ReportPlain("first");
    ReportNumberBlock(5, "second");
    QFile log(ErrorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("ERROR\t1\tfirst"));
    EXPECT_TRUE(lines[1].contains("Errornumber : 5 | second"));  // one line per report
    EXPECT_TRUE(QDateTime::fromString(lines[0].section('\t', 0, 0), Qt::ISODateWithMs).isValid());
}

// A plain file takes the path "state" under the test environment, so nothing the sink tries to
// create there can be made. The report must still reach the observer.
TEST_F(ErrorSink, AnUnwritableLogNeverFailsTheCaller) {
    QFile blocker(env.Path() + "/state");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ReportPlain("still fine");
    ASSERT_EQ(reports.size(), 1u);
}

// The 3000 lines of 1000 characters go well past kMaxChars, so the oldest text is dropped and the
// last line written must survive at the end.
TEST(DebugLog, AppendsLinesAndKeepsTheNewestWhenFull) {
    DebugLog log;
    log.DebugOut("Read data already in progress");
    log.DebugOut("Messdauer: 120");
    EXPECT_EQ(log.Text(), "Read data already in progress\r\nMessdauer: 120\r\n");
    const QString line(1000, 'x');
    for (int i = 0; i < 3000; ++i)
        log.DebugOut(line);
    log.DebugOut("last");
    EXPECT_LE(log.Text().size(), DebugLog::kMaxChars);
    EXPECT_TRUE(log.Text().endsWith("last\r\n"));
}
