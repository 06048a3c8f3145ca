// The built-in library's raw socket link, against small servers run in the
// test: message ends, blocks with newlines inside, time-outs, lost peers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "receiver/visa/NetSocket.h"
#include "receiver/visa/Transports.h"
#include "receiver/visa/VisaLibrary.h"

namespace tarvex {
namespace {

using namespace std::chrono_literals;

TEST(MessageEndScanner, EndsAtTheNewlineOutsideBlocks) {
    const std::pair<std::string, size_t> cases[] = {
        {"ABC\nDEF\n", 3},
        {std::string("#15a\nb\0\n\n", 9), 8},  // five data bytes, two of them newlines
        {"#0abc\n", 5},                        // indefinite length: ends at the newline
        {"x#2\nzz\n", 3},                      // '#' inside a word is text
        {"1,#14\n\n\n\n\n", 9},                // block after a separator
        {"#\n", 1},
        {"#2x9\n", 4},   // bad length digits: text
        {"#3000\n", 5},  // zero length: text follows
    };
    for (const auto& [stream, end] : cases) {
        MessageEndScanner s;
        size_t at = 0;
        while (at < stream.size() && !s.Take(static_cast<unsigned char>(stream[at])))
            ++at;
        EXPECT_EQ(at, end) << stream;
    }
}

// Accepts one client and hands it to `serve` on a thread of its own.
class OneShotServer {
public:
    explicit OneShotServer(std::function<void(net::TcpSocket&)> serve) {
        EXPECT_EQ(m_listener.Listen(0), net::NetStatus::Ok);
        m_thread = std::thread([this, serve = std::move(serve)] {
            net::TcpSocket client;
            if (m_listener.Accept(&client, net::Deadline::AfterMs(5000)) == net::NetStatus::Ok) serve(client);
        });
    }
    ~OneShotServer() { m_thread.join(); }
    std::string Resource() const {
        return "TCPIP::127.0.0.1::" + std::to_string(m_listener.LocalPort()) + "::SOCKET";
    }

private:
    net::TcpSocket m_listener;
    std::thread m_thread;
};

std::string ReadLine(net::TcpSocket& s) {
    std::string line;
    char c = 0;
    while (s.RecvAll(&c, 1, net::Deadline::AfterMs(5000)) == net::NetStatus::Ok && c != '\n')
        line += c;
    return line;
}

class SocketLinkTest : public ::testing::Test {
protected:
    void Open(const std::string& resource, uint32_t timeoutMs = 2000) {
        ASSERT_EQ(visa->viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(visa->viOpen(rm, resource.c_str(), 0, 0, &vi), VI_SUCCESS);
        ASSERT_EQ(visa->viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs), VI_SUCCESS);
    }
    void Write(const std::string& text) {
        uint32_t n = 0;
        ASSERT_EQ(visa->viWrite(vi, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &n),
                  VI_SUCCESS);
        EXPECT_EQ(n, text.size());
    }
    ViStatus Read(std::string* out, uint32_t count) {
        std::string buf(count, '\0');
        uint32_t n = 0;
        const ViStatus s = visa->viRead(vi, reinterpret_cast<uint8_t*>(buf.data()), count, &n);
        out->assign(buf.data(), n);
        return s;
    }
    std::unique_ptr<VisaLibrary> visa = CreateBuiltinVisaLibrary();
    ViSession rm = 0;
    ViSession vi = 0;
};

TEST_F(SocketLinkTest, BlockWithNewlinesIsReadWholeOrByCount) {
    const std::string data("ab\ncd\n\0\nefgh", 12);
    const std::string block = "#212" + data;
    std::string seen;
    {
        OneShotServer server([&](net::TcpSocket& c) {
            for (int i = 0; i < 2; ++i) {
                seen += ReadLine(c) + "|";
                const std::string reply = block + ";1\n";
                c.SendAll(reply.data(), reply.size(), net::Deadline::AfterMs(1000));
            }
        });
        Open(server.Resource());
        Write("TRACE:DATA? SCAN; *OPC?");
        std::string r;
        EXPECT_EQ(Read(&r, 1000), VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(r, block + ";1\n");
        // The way the block readers go: header digit, length, data.
        Write("TRACE:DATA? SCAN; *OPC?\n");
        EXPECT_EQ(Read(&r, 2), VI_SUCCESS_MAX_CNT);
        EXPECT_EQ(r, "#2");
        EXPECT_EQ(Read(&r, 2), VI_SUCCESS_MAX_CNT);
        EXPECT_EQ(r, "12");
        EXPECT_EQ(Read(&r, 12), VI_SUCCESS_MAX_CNT);
        EXPECT_EQ(r, data);
        EXPECT_EQ(Read(&r, 100), VI_SUCCESS_TERM_CHAR);
        EXPECT_EQ(r, ";1\n");
    }
    EXPECT_EQ(seen, "TRACE:DATA? SCAN; *OPC?|TRACE:DATA? SCAN; *OPC?|") << "one newline ends each command";
}

TEST_F(SocketLinkTest, UnreadRestOfAReplyIsNotTakenForTheNext) {
    OneShotServer server([&](net::TcpSocket& c) {
        ReadLine(c);
        c.SendAll("LONG-REPLY-TEXT\n", 16, net::Deadline::AfterMs(1000));
        ReadLine(c);
        c.SendAll("2\n", 2, net::Deadline::AfterMs(1000));
    });
    Open(server.Resource());
    Write("*IDN?");
    std::string r;
    EXPECT_EQ(Read(&r, 4), VI_SUCCESS_MAX_CNT);
    std::this_thread::sleep_for(50ms);  // the rest has arrived
    Write("*OPT?");
    EXPECT_EQ(Read(&r, 100), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(r, "2\n");
}

TEST_F(SocketLinkTest, SilentDeviceTimesOutWithinTheTimeOut) {
    OneShotServer server([&](net::TcpSocket& c) {
        ReadLine(c);
        std::this_thread::sleep_for(700ms);
    });
    Open(server.Resource(), 300);
    Write("*IDN?");
    std::string r;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(&r, 100), VI_ERROR_TMO);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 600ms);
    EXPECT_TRUE(r.empty());
}

// A device stopped past the time-out answers every question once it runs
// again, in order: the answer to the question given up on must never be
// read as the next one's. While it is still owed nothing is sent (the link
// is out of step: a time-out, taken once, then at once); once it has come
// and gone, the link is in step again.
TEST_F(SocketLinkTest, ALateAnswerIsNeverTakenForTheNextQuestion) {
    std::string seen;
    OneShotServer server([&](net::TcpSocket& c) {
        seen += ReadLine(c) + "|";
        std::this_thread::sleep_for(900ms);  // stopped past the time-out and the wait of the next command
        c.SendAll("#15LATE!\n", 9, net::Deadline::AfterMs(1000));
        seen += ReadLine(c) + "|";
        c.SendAll("0\n", 2, net::Deadline::AfterMs(1000));
    });
    Open(server.Resource(), 300);
    Write("TRACE:DATA?");
    std::string r;
    EXPECT_EQ(Read(&r, 100), VI_ERROR_TMO);
    uint32_t n = 0;
    const auto* q = reinterpret_cast<const uint8_t*>("STAT:QUES:POW?");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(visa->viWrite(vi, q, 14, &n), VI_ERROR_TMO) << "the late answer is owed: nothing is asked";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(visa->viWrite(vi, q, 14, &n), VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms) << "waited for once, not for every command";
    std::this_thread::sleep_for(700ms);  // the device runs again and sends the late answer
    Write("STAT:QUES:POW?");
    EXPECT_EQ(Read(&r, 100), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(r, "0\n") << "the answer to this question, not the late block";
    EXPECT_EQ(seen, "TRACE:DATA?|STAT:QUES:POW?|");
}

// The rest of an answer read in part is dropped before the next command
// even when it arrives after that command is written; a device that sends
// without end is an I/O error, never an answer.
TEST_F(SocketLinkTest, TheRestOfAnAnswerIsDroppedWhenItComesLate) {
    OneShotServer server([&](net::TcpSocket& c) {
        ReadLine(c);
        c.SendAll("#210abc", 7, net::Deadline::AfterMs(1000));
        std::this_thread::sleep_for(150ms);
        c.SendAll("defghij;1\n", 11, net::Deadline::AfterMs(1000));
        ReadLine(c);
        c.SendAll("4\n", 2, net::Deadline::AfterMs(1000));
        ReadLine(c);
        const std::string endless(4096, 'x');
        const auto until = std::chrono::steady_clock::now() + 1500ms;
        while (std::chrono::steady_clock::now() < until &&
               c.SendAll(endless.data(), endless.size(), net::Deadline::AfterMs(1000)) ==
                   net::NetStatus::Ok) {
        }
    });
    Open(server.Resource(), 500);
    Write("TRAC? SCAN;*OPC?");
    std::string r;
    EXPECT_EQ(Read(&r, 4), VI_SUCCESS_MAX_CNT);  // the block head only
    Write("*ESR?");
    EXPECT_EQ(Read(&r, 100), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(r, "4\n");
    Write("*IDN?");
    EXPECT_EQ(Read(&r, 100), VI_SUCCESS_MAX_CNT);
    uint32_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(visa->viWrite(vi, reinterpret_cast<const uint8_t*>("*STB?"), 5, &n), VI_ERROR_IO);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms) << "bounded by the time-out";
}

TEST_F(SocketLinkTest, PeerVanishingMidReplyIsConnectionLost) {
    OneShotServer server([&](net::TcpSocket& c) {
        ReadLine(c);
        c.SendAll("Norvik,VA", 9, net::Deadline::AfterMs(1000));
        c.Close();
    });
    Open(server.Resource());
    Write("*IDN?");
    std::string r;
    EXPECT_EQ(Read(&r, 100), VI_ERROR_CONN_LOST);
    EXPECT_EQ(r, "Norvik,VA");
    uint32_t n = 0;
    EXPECT_NE(visa->viWrite(vi, reinterpret_cast<const uint8_t*>("X"), 1, &n), VI_SUCCESS);
}

TEST_F(SocketLinkTest, StatusByteIsAskedForWithStbQuery) {
    std::string seen;
    OneShotServer server([&](net::TcpSocket& c) {
        seen = ReadLine(c);
        c.SendAll("+136\n", 5, net::Deadline::AfterMs(1000));
    });
    Open(server.Resource());
    uint16_t stb = 0;
    EXPECT_EQ(visa->viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 136);
    EXPECT_EQ(visa->viGpibControlREN(vi, VI_GPIB_REN_DEASSERT_GTL), VI_SUCCESS);
    EXPECT_EQ(seen, "*STB?");
}

TEST(BuiltinVisa, OpenFailures) {
    auto visa = CreateBuiltinVisaLibrary();
    ViSession rm = 0, vi = 77;
    ASSERT_EQ(visa->viOpenDefaultRM(&rm), VI_SUCCESS);
    net::TcpSocket closed;
    ASSERT_EQ(closed.Listen(0), net::NetStatus::Ok);
    const std::string nobody = "TCPIP::127.0.0.1::" + std::to_string(closed.LocalPort()) + "::SOCKET";
    closed.Close();  // now nobody listens there
    const std::pair<std::string, ViStatus> cases[] = {
        {nobody, VI_ERROR_RSRC_NFOUND},         {"GPIB0::20::INSTR", VI_ERROR_RSRC_NFOUND},
        {"ASRL1::INSTR", VI_ERROR_RSRC_NFOUND}, {"TCPIP::127.0.0.1::inst0::INSTRX", VI_ERROR_INV_RSRC_NAME},
        {"nonsense", VI_ERROR_INV_RSRC_NAME},
    };
    for (const auto& [resource, status] : cases) {
        EXPECT_EQ(visa->viOpen(rm, resource.c_str(), 0, 0, &vi), status) << resource;
        EXPECT_EQ(vi, 0u);
    }
    EXPECT_EQ(visa->viOpen(rm + 1000, "GPIB0::20::INSTR", 0, 0, &vi), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(visa->viSetAttribute(0, VI_ATTR_TMO_VALUE, 10000), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(visa->viClose(rm), VI_SUCCESS);
    EXPECT_EQ(visa->viClose(rm), VI_ERROR_INV_OBJECT);
}

}  // namespace
}  // namespace tarvex
