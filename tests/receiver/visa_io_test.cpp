// VisaWrite, VisaRead, CheckVisaStatus and GetVisaErrorName.
#include <gtest/gtest.h>

#include <set>

#include "FakeVisaLibrary.h"
#include "TempEnv.h"
#include "base/ErrorSink.h"
#include "receiver/ReceiverSetup.h"
#include "receiver/VisaIO.h"
#include "state/ProgramState.h"

namespace tarvex {
namespace {

// The names and the nameless codes as the VISA standard's table has them;
// scripts and lab logs match on these texts.
TEST(VisaErrorName, EveryNamedCode) {
    // Each code must make GetVisaErrorName return true and set exactly the text beside it, so a
    // change to any one name or code shows up here on its own line through the hex code in the
    // failure message.
    const std::pair<uint32_t, const char*> table[] = {
        {0xBFFF0000, "VI_ERROR_SYSTEM_ERROR"},
        {0xBFFF000E, "VI_ERROR_INV_OBJECT"},
        {0xBFFF000F, "VI_ERROR_RSRC_LOCKED"},
        {0xBFFF0010, "VI_ERROR_INV_EXPR"},
        {0xBFFF0011, "VI_ERROR_RSRC_NFOUND"},
        {0xBFFF0012, "VI_ERROR_INV_RSRC_NAME"},
        {0xBFFF0013, "VI_ERROR_INV_ACC_MODE"},
        {0xBFFF0015, "VI_ERROR_TMO"},
        {0xBFFF0016, "VI_ERROR_CLOSING_FAILED"},
        {0xBFFF001B, "VI_ERROR_INV_DEGREE"},
        {0xBFFF001C, "VI_ERROR_INV_JOB_ID"},
        {0xBFFF001D, "VI_ERROR_NSUP_ATTR"},
        {0xBFFF001E, "VI_ERROR_NSUP_ATTR_STATE"},
        {0xBFFF001F, "VI_ERROR_ATTR_READONLY"},
        {0xBFFF0020, "VI_ERROR_INV_LOCK_TYPE"},
        {0xBFFF0021, "VI_ERROR_INV_ACCESS_KEY"},
        {0xBFFF0026, "VI_ERROR_INV_EVENT"},
        {0xBFFF0027, "VI_ERROR_INV_MECH"},
        {0xBFFF0028, "VI_ERROR_HNDLR_NINSTALLED"},
        {0xBFFF0029, "VI_ERROR_INV_HNDLR_REF"},
        {0xBFFF002A, "VI_ERROR_INV_CONTEXT"},
        {0xBFFF002F, "VI_ERROR_NENABLED"},
        {0xBFFF0030, "VI_ERROR_ABORT"},
        {0xBFFF003E, "VI_ERROR_IO"},
        {0xBFFF0071, "VI_ERROR_USER_BUF"},
        {0xBFFF0079, "VI_ERROR_INV_PROT"},
        {0xBFFF00A6, "VI_ERROR_CONN_LOST"},
    };
    for (const auto& [code, expected] : table) {
        QString name;
        EXPECT_TRUE(GetVisaErrorName(static_cast<ViStatus>(code), name)) << std::hex << code;
        EXPECT_EQ(name.toStdString(), expected);
    }
}

// The set is built from two runs of ten codes (0x34 to 0x3D and 0x9C to 0xA5) and a list of thirty
// single codes, so 10 + 10 + 30 gives the fifty checked just below.
TEST(VisaErrorName, ExactlyTheFiftyNamelessCodesClearTheName) {
    std::set<uint32_t> nameless;
    for (uint32_t low = 0x34; low <= 0x3D; ++low)
        nameless.insert(0xBFFF0000u | low);
    for (uint32_t low = 0x9C; low <= 0xA5; ++low)
        nameless.insert(0xBFFF0000u | low);
    for (uint32_t low :
         {0x3F, 0x41, 0x42, 0x46, 0x4A, 0x4E, 0x51, 0x52, 0x54, 0x55, 0x57, 0x59, 0x5F, 0x60, 0x61,
          0x67, 0x68, 0x6A, 0x6B, 0x6C, 0x6E, 0x70, 0x72, 0x76, 0x78, 0x7B, 0x80, 0x81, 0x83, 0x91})
        nameless.insert(0xBFFF0000u | low);
    ASSERT_EQ(nameless.size(), 50u);
    std::set<uint32_t> cleared;
    // Every one of the 4096 codes from 0xBFFF0000 to 0xBFFF0FFF must count as an error. Named
    // codes overwrite the preset text, other codes leave "unchanged" in place, and only the
    // nameless ones empty it, so the set of emptied names must equal the fifty exactly.
    for (uint32_t low = 0; low <= 0xFFF; ++low) {
        const uint32_t code = 0xBFFF0000u | low;
        QString name = QStringLiteral("unchanged");
        EXPECT_TRUE(GetVisaErrorName(static_cast<ViStatus>(code), name));
        if (name.isEmpty()) cleared.insert(code);
    }
    EXPECT_EQ(cleared, nameless);
}

TEST(VisaErrorName, OtherCodesLeaveTheNameAndOnlyNegativeIsAnError) {
    QString name = QStringLiteral("keep");
    // Success codes return false and must not touch the name.
    EXPECT_FALSE(GetVisaErrorName(VI_SUCCESS_TERM_CHAR, name));
    EXPECT_FALSE(GetVisaErrorName(VI_SUCCESS, name));
    // A negative code in neither table still returns true, yet the name stays "keep", unlike the
    // nameless codes that empty it.
    EXPECT_TRUE(GetVisaErrorName(StatusOf(0xBFFF0033), name));  // between the tables
    EXPECT_EQ(name, QStringLiteral("keep"));
}

// Only the success codes listed return true; every other code throws AppError carrying
// kVisaErrorNumber and the code's name as its description.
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
    // A positive code that is not one of the success codes listed above still throws.
    EXPECT_THROW(CheckVisaStatus(StatusOf(0x3FFF0007)), AppError);  // a warning is not success
}

// Each test runs VisaWrite and VisaRead against a shared fake library through the program state,
// and every error report raised is collected for the test to inspect.
class VisaIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The observer captures this fixture, so TearDown must reset it; a report raised after the
        // fixture is gone would otherwise push into a destroyed vector.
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

// A session of zero means no device: no write reaches the fake, no read is asked for
// (largestReadCount stays 0), the buffer keeps its blanks, and nothing is reported.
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

// The write failure and the later read failure each give one report, in order, and neither throws
// out of VisaWrite or VisaRead. With no replies left, the read finds nothing to answer it.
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

// The bytes that arrive before the time-out are thrown away for both buffer types. The first read
// raises one report and the second read raises the other.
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

// Only the three reply bytes are copied in: "----------" becomes "AB\n-------", so the length
// stays ten and the tail stays as it was.
TEST_F(VisaIoTest, ReplyOverwritesTheStartAndKeepsTheRest) {
    fake->replies["*IDN?"] = "AB\n";
    VisaWrite(state, QStringLiteral("*IDN?"));
    QString buffer = QStringLiteral("----------");
    VisaRead(state, buffer, 10);
    EXPECT_EQ(buffer, QStringLiteral("AB\n-------"));
    EXPECT_TRUE(reports.empty());
}

// The count asked for is clamped to the buffer's length. 100 against five blanks asks the fake for
// five, and 1 << 20 against four bytes asks for four, so the largest count seen stays 5. A
// negative count on an empty buffer changes nothing.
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

// The byte 0xB5 becomes the single character U+00B5, not a multi-byte decoding, so the buffer
// keeps its length of four.
TEST_F(VisaIoTest, BytesAboveAsciiBecomeOneCharacterEach) {
    fake->replies["Q"] = std::string("\xB5V\n", 3);
    VisaWrite(state, QStringLiteral("Q"));
    QString buffer = Blanks(4);
    VisaRead(state, buffer, 4);
    EXPECT_EQ(buffer.at(0).unicode(), 0xB5);
    EXPECT_EQ(buffer.size(), 4);
}

// After a time-out the receiver may still answer late: the session is
// cleared once before the next command, and while the clear fails (the
// receiver is still silent) nothing is sent that its late answer could meet.
TEST_F(VisaIoTest, AfterATimeOutTheSessionIsClearedBeforeTheNextCommand) {
    // Trace: the first read times out and nothing is cleared yet. The clear comes before the next
    // write (*ESR?), making 1, and *CLS makes no second clear. The second read times out again.
    // Now the clear fails (2), so *RST is held back. When the clear works again (3), *RST goes
    // out.
    fake->clearStatus = VI_SUCCESS;
    QString reply = Blanks(8);
    VisaWrite(state, "STAT:QUES:POW?");
    VisaRead(state, reply, 8);  // no answer: a time-out
    EXPECT_EQ(fake->clears, 0);
    VisaWrite(state, "*ESR?");
    EXPECT_EQ(fake->clears, 1);
    VisaWrite(state, "*CLS");
    EXPECT_EQ(fake->clears, 1) << "once per time-out";
    VisaRead(state, reply, 8);
    fake->clearStatus = VI_ERROR_TMO;
    VisaWrite(state, "*RST");
    EXPECT_EQ(fake->writes, (std::vector<std::string>{"STAT:QUES:POW?", "*ESR?", "*CLS"})) << "nothing sent";
    fake->clearStatus = VI_SUCCESS;
    VisaWrite(state, "*RST");
    EXPECT_EQ(fake->writes.back(), "*RST");
    EXPECT_EQ(fake->clears, 3);
}

// A status answer is one integer; anything else is the answer of another
// question (a data block, "1;1" of a query with "*OPC?", a text) and is
// never read as a number.
TEST(IntegerReply, OnlyOneIntegerIsTheAnswer) {
    // A reply counts only if it is one optionally signed integer, with surrounding spaces and
    // CR/LF allowed. A lone sign, a decimal point, two numbers, an embedded NUL, a block or a text
    // gives no value. So does the eleven-digit case, even though the result type is int64_t.
    const std::pair<QByteArray, std::optional<int64_t>> cases[] = {
        {"0\n", 0},
        {" +12 \r\n", 12},
        {"-3", -3},
        {"4096", 4096},
        {"1;1\n", {}},
        {"#15LATE!\n", {}},
        {"", {}},
        {"   \n", {}},
        {"1 2\n", {}},
        {"1.0\n", {}},
        {"8x5\n", {}},
        {QByteArray("1\0", 2), {}},
        {"12345678901", {}},
        {"+\n", {}},
        {"Norvik,VANT-7,1,1.50\n", {}},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(IntegerReply(text), value) << text.toStdString();
}

// Only an answer of the single integer 1 reads as an overload. "0", an answer joined with *OPC?, a
// block, and no reply at all (the empty case leaves no reply set) all read as none.
TEST_F(VisaIoTest, AnOverloadIsReadOnlyFromAnAnswerOfOneInteger) {
    const std::pair<std::string, bool> cases[] = {
        {"1\n", true}, {"0\n", false}, {"1;1\n", false}, {"#11X;1\n", false}, {"", false},
    };
    for (const auto& [answer, overload] : cases) {
        fake->replies.clear();
        if (!answer.empty()) fake->replies["STATus:QUEStionable:POWer?"] = answer;
        EXPECT_EQ(ReadOverloadEvent(state), overload) << answer;
    }
}

}  // namespace
}  // namespace tarvex
