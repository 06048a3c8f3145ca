// VisaWrite, VisaRead, CheckVisaStatus and GetVisaErrorName.
#include <gtest/gtest.h>

#include "FakeVisaLibrary.h"
#include "TempEnv.h"
#include "base/ErrorSink.h"
#include "receiver/VisaIO.h"
#include "state/ProgramState.h"

namespace tarvex {
namespace {

TEST(VisaErrorName, NamedCodes) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0xBFFF0000, "VI_ERROR_SYSTEM_ERROR"},
        {0xBFFF000E, "VI_ERROR_INV_OBJECT"},
        {0xBFFF0011, "VI_ERROR_RSRC_NFOUND"},
        {0xBFFF0012, "VI_ERROR_INV_RSRC_NAME"},
        {0xBFFF0015, "VI_ERROR_TMO"},
        {0xBFFF001D, "VI_ERROR_NSUP_ATTR"},
        {0xBFFF0021, "VI_ERROR_INV_ACCESS_KEY"},
        {0xBFFF002F, "VI_ERROR_NENABLED"},
        {0xBFFF003E, "VI_ERROR_IO"},
        {0xBFFF0071, "VI_ERROR_USER_BUF"},
        {0xBFFF0079, "VI_ERROR_INV_PROT"},
        {0xBFFF00A6, "VI_ERROR_CONN_LOST"},
    };
    for (const auto& [code, expected] : cases) {
        QString name;
        EXPECT_TRUE(GetVisaErrorName(static_cast<ViStatus>(code), name)) << std::hex << code;
        EXPECT_EQ(name.toStdString(), expected);
    }
}

TEST(VisaErrorName, TheFiftyEmptyNameCodesClearTheName) {
    int cleared = 0;
    for (uint32_t low = 0; low <= 0xFF; ++low) {
        QString name = QStringLiteral("unchanged");
        GetVisaErrorName(static_cast<ViStatus>(0xBFFF0000u | low), name);
        if (name.isEmpty()) ++cleared;
    }
    EXPECT_EQ(cleared, 50);
    for (uint32_t code :
         {0xBFFF0034u, 0xBFFF003Du, 0xBFFF003Fu, 0xBFFF0067u, 0xBFFF0091u, 0xBFFF009Cu, 0xBFFF00A5u}) {
        QString name = QStringLiteral("x");
        EXPECT_TRUE(GetVisaErrorName(static_cast<ViStatus>(code), name));
        EXPECT_TRUE(name.isEmpty()) << std::hex << code;
    }
}

TEST(VisaErrorName, OtherCodesLeaveTheNameAndOnlyNegativeIsAnError) {
    QString name = QStringLiteral("keep");
    EXPECT_FALSE(GetVisaErrorName(VI_SUCCESS_TERM_CHAR, name));
    EXPECT_FALSE(GetVisaErrorName(VI_SUCCESS, name));
    EXPECT_TRUE(GetVisaErrorName(StatusOf(0xBFFF0033), name));  // between the tables
    EXPECT_EQ(name, QStringLiteral("keep"));
}

TEST(CheckVisaStatus, SuccessCodesPassOthersRaiseWithTheName) {
    EXPECT_TRUE(CheckVisaStatus(VI_SUCCESS));
    EXPECT_TRUE(CheckVisaStatus(VI_SUCCESS_TERM_CHAR));
    EXPECT_TRUE(CheckVisaStatus(VI_SUCCESS_MAX_CNT));
    try {
        CheckVisaStatus(VI_ERROR_TMO);
        FAIL() << "no error raised";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, kVisaErrorNumber);
        EXPECT_EQ(e.description, QStringLiteral("VI_ERROR_TMO"));
    }
    EXPECT_THROW(CheckVisaStatus(StatusOf(0x3FFF0007)), AppError);  // a warning is not success
}

class VisaIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetReportObserver([this](const ErrorReport& r) { reports.push_back(r); });
        state.Visa = fake;
        state.VisaSession = test::FakeVisaLibrary::kSession;
    }
    void TearDown() override { SetReportObserver(nullptr); }
    test::TempEnv env;
    std::shared_ptr<test::FakeVisaLibrary> fake = std::make_shared<test::FakeVisaLibrary>();
    cProgramState state;
    std::vector<ErrorReport> reports;
};

TEST_F(VisaIoTest, NoSessionSendsNothingAndReportsNothing) {
    state.VisaSession = 0;
    VisaWrite(state, QStringLiteral("*RST"));
    QString buffer = Blanks(10);
    VisaRead(state, buffer, 10);
    EXPECT_TRUE(fake->writes.empty());
    EXPECT_EQ(fake->largestReadCount, 0u);
    EXPECT_EQ(buffer, Blanks(10));
    EXPECT_TRUE(reports.empty());
}

TEST_F(VisaIoTest, FailuresAreReportedAndSwallowed) {
    fake->writeStatus = VI_ERROR_CONN_LOST;
    VisaWrite(state, QStringLiteral("*RST"));
    QString buffer = Blanks(8);
    fake->replies.clear();
    VisaRead(state, buffer, 8);  // times out
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text, QStringLiteral("VI_ERROR_CONN_LOST"));
    EXPECT_EQ(reports[0].style, 1);
    EXPECT_EQ(reports[0].title, QStringLiteral("ERROR"));
    EXPECT_EQ(reports[1].text, QStringLiteral("VI_ERROR_TMO"));
    EXPECT_EQ(buffer, Blanks(8)) << "a time-out keeps the preset text";
}

TEST_F(VisaIoTest, BytesBeforeATimeOutLeaveThePresetAlone) {
    fake->partialThenTimeout = "Norvik,KORA";
    QString text = Blanks(20);
    VisaRead(state, text, 20);
    EXPECT_EQ(text, Blanks(20));
    QByteArray bytes(20, ' ');
    VisaRead(state, bytes, 20);
    EXPECT_EQ(bytes, QByteArray(20, ' '));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].text, QStringLiteral("VI_ERROR_TMO"));
}

TEST_F(VisaIoTest, ReplyOverwritesTheStartAndKeepsTheRest) {
    fake->replies["*IDN?"] = "AB\n";
    VisaWrite(state, QStringLiteral("*IDN?"));
    QString buffer = QStringLiteral("----------");
    VisaRead(state, buffer, 10);
    EXPECT_EQ(buffer, QStringLiteral("AB\n-------"));
    EXPECT_TRUE(reports.empty());
}

TEST_F(VisaIoTest, CountBeyondTheBufferIsClampedToIt) {
    fake->floodBytes = 1000;
    QString text = Blanks(5);
    VisaRead(state, text, 100);
    EXPECT_EQ(text, QStringLiteral("XXXXX"));
    EXPECT_EQ(fake->largestReadCount, 5u);
    QByteArray bytes(4, ' ');
    VisaRead(state, bytes, 1 << 20);
    EXPECT_EQ(bytes, QByteArray("XXXX"));
    EXPECT_EQ(fake->largestReadCount, 5u);
    QString empty;
    VisaRead(state, empty, -3);
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(VisaIoTest, BytesAboveAsciiBecomeOneCharacterEach) {
    fake->replies["Q"] = std::string("\xB5V\n", 3);
    VisaWrite(state, QStringLiteral("Q"));
    QString buffer = Blanks(4);
    VisaRead(state, buffer, 4);
    EXPECT_EQ(buffer.at(0).unicode(), 0xB5);
    EXPECT_EQ(buffer.size(), 4);
}

}  // namespace
}  // namespace tarvex
