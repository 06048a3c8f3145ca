// The route as each chart receives it, and the path it draws: for every route
// the final analysis produces on the test measurements, one connected path
// from the start to a Pass or Fail box that matches the verdict.
#include <gtest/gtest.h>

#include <QDir>
#include <map>
#include <set>

#include "FlowTestSupport.h"
#include "ScriptedMessages.h"
#include "TempEnv.h"
#include "TestResultsBuilder.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "flowdiagrams/FlowDiagram.h"
#include "state/ProgramState.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// The route of a PASSED channel without disturbances, and of one whose
// switching pair passed the exceptions and then N <= 5.
const FlowRoute kQuietPass = RouteOf({0, 1, 2, 8, 12, 13, 16, 19, 23, 24, 27, 28, 42, 43});
const FlowRoute kPairPass = RouteOf({0, 1, 2, 8, 12, 13, 16, 17, 18, 20, 23, 24, 27, 28, 42, 43});
const FlowRoute kExceptionsFail = RouteOf({1, 2, 8, 12, 13, 16, 17, 18, 21, 22, 42});

}  // namespace

TEST(FlowRoute, EachEditionAdjustsOnReceipt) {
    const struct {
        FlowEdition edition;
        FlowRoute sent;
        FlowRoute drawn;
    } cases[] = {
        // Ed. 6 takes the measured routes as they are.
        {FlowEdition::Ed6, kQuietPass, kQuietPass},
        {FlowEdition::Ed6, kExceptionsFail, kExceptionsFail},
        // Ed. 5 and Ed. 7 pass at N <= 5 before the click definition...
        {FlowEdition::Ed5, kQuietPass, RouteOf({0, 1, 2, 8, 12, 13, 16, 23, 24, 27, 28, 42})},
        {FlowEdition::Ed7, kPairPass, RouteOf({0, 1, 2, 8, 12, 13, 16, 23, 24, 27, 28, 42})},
        // ...and reach it along 25 and 44 when the exceptions fail.
        {FlowEdition::Ed7, kExceptionsFail, RouteOf({1, 2, 8, 12, 13, 16, 17, 18, 21, 22, 25, 42, 44})},
        // Counted switching operations go through their own branch on Ed. 5 and 6.
        {FlowEdition::Ed6, RouteOf({0, 12, 13, 16, 19, 23, 24, 27, 28, 42, 43}),
         RouteOf({0, 3, 4, 11, 14, 15, 16, 19, 23, 24, 27, 28, 42, 43})},
        {FlowEdition::Ed5, RouteOf({9, 10, 42}), RouteOf({3, 4, 5, 6, 7, 8, 9, 10, 11, 42})},
        {FlowEdition::Ed7, RouteOf({9, 10, 42}), RouteOf({9, 10, 42})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FlowEditionName(c.edition).toStdString() + ": " + RouteText(c.sent));
        EXPECT_EQ(RouteText(ReceiveRoute(c.edition, c.sent)), RouteText(c.drawn));
    }
}

TEST(FlowRoute, DiagramKeepsRouteAndRateTexts) {
    cFlowDiagram d(FlowEdition::Ed5);
    std::array<bool, 46> evalRoute{};  // the evaluation's 46 flags
    for (std::size_t f : {0, 12, 13, 16, 19, 23, 24, 27, 28, 42, 43, 45})
        evalRoute[f] = true;
    d.Draw_Lines(evalRoute);
    EXPECT_EQ(RouteText(d.ConfigArray()), "0 3 4 11 14 15 16 23 24 27 28 42 ");

    d.SetClickrateFD(std::array<double, 4>{2.0 / 3, 0, 4.125, 31});
    EXPECT_EQ(d.RateLabelText(0), "(N = 0.67)");
    EXPECT_EQ(d.RateLabelText(2), "(N = 4.12)");  // halves to even
    EXPECT_EQ(d.RateLabelText(3), "(N = 31)");
    d.WriteRateLabelsOnShow();
    EXPECT_EQ(d.RateLabelText(0), "(N = 0.666666666666667)");
    EXPECT_EQ(d.RateLabelText(2), "(N = 4.125)");

    // A shorter range of rates changes only what it has.
    d.SetClickrateFD(std::array<float, 1>{1.5f});
    EXPECT_EQ(d.RateLabelText(0), "(N = 1.5)");
    EXPECT_EQ(d.Clickrates()[3], 31);
}

namespace {

// A PK/QP recording of one minute (2 samples per ms) with bursts.
struct Recording {
    const char* what;
    std::vector<std::tuple<double, double, float>> bursts;  // start ms, length ms, QP level
};

struct Produced {
    FlowEdition edition;
    FlowRoute route;
    TestStatus status;
    std::string what;
};

// The settings the routes are produced under, beside the measured N.
struct Variant {
    int32_t nType;
    double N;
    bool igniters;
};
const Variant kVariants[] = {{0, 0, false},  {0, 0, true},  {1, 0.1, false}, {1, 3, false},  {1, 12, false},
                             {1, 30, false}, {1, 45, true}, {2, 3, false},   {2, 12, false}, {2, 30, false}};

class Analyses {
public:
    Analyses() {
        m_state.TempFolder = m_env.Path();
        cMeasSettings& s = m_state.g_MeasSettings;
        s.MCM = s.MCM_av = false;
        s.SetToDefault();
        s.ResizeChannels(1);
        s.GetChannelMeasSetting(1).blnActive = true;
        MakeResultBuffers(m_state);
    }

    bool Load(const QString& path) {
        ScriptedMessages messages;
        messages.openPath = path;
        cMeasSettings tmp;
        tmp.CopyFrom(m_state.g_MeasSettings);
        Buffer().m_ReportFacts.Loaded = false;
        Buffer().LoadMeasurement(messages, m_wait, tmp);
        return Buffer().m_ReportFacts.Loaded;
    }

    void Record(const Recording& r) {
        std::vector<float> pk(120000, 30), qp(120000, 30);
        for (const auto& [start, length, level] : r.bursts) {
            for (auto i = static_cast<std::size_t>(start * 2);
                 i < static_cast<std::size_t>((start + length) * 2); ++i) {
                pk[i] = level + 10;
                qp[i] = level;
            }
        }
        for (std::size_t i = 0; i < pk.size(); ++i) {
            Buffer().AppendPK(pk[i]);
            Buffer().AppendQP(qp[i]);
        }
        cMeasSettings& s = m_state.g_MeasSettings;
        s.Duration_h = s.Duration_s = 0;
        s.Duration_m = 1;
        s.SetExactMeasTime_us(500);
        m_state.ElapsedSeconds = 60;
    }

    // The route of every edition under every variant.
    void Analyse(const std::string& what, std::vector<Produced>& out) {
        cMeasSettings& s = m_state.g_MeasSettings;
        for (FlowEdition e : kEditions) {
            for (const Variant& v : kVariants) {
                s.m_FDType = static_cast<int32_t>(e);
                s.m_Interpretation = cMeasSettings::InterpretationOf(s.m_FDType);
                s.N_Type = v.nType;
                s.SetdblUserDefinedClickRate(v.N);
                s.m_blnRepetitiveIgniters = v.igniters;
                AnalysisHooks hooks;
                hooks.wait = &m_wait;
                AnalyseAllChannels(m_state, hooks);
                const cTestResults& t = Buffer().m_TestResults;
                out.push_back({e, ToFlowRoute(t.GetEvalRoute()), t.m_eTestStatus, what});
            }
        }
    }

private:
    cResultBuffer& Buffer() { return *m_state.g_ResultBuffer[1]; }
    TempEnv m_env;
    cProgramState m_state;
    SilentWaitWindow m_wait;
};

}  // namespace

TEST(FlowRoute, EveryAnalysedRouteIsOnePathToItsVerdict) {
    std::vector<Produced> produced;
    const QDir data(QStringLiteral(TARVEX_TEST_DATA_DIR));
    for (const QString& name : data.entryList({QStringLiteral("analyse*.txt")}, QDir::Files)) {
        Analyses a;
        ASSERT_TRUE(a.Load(data.filePath(name))) << name.toStdString();
        a.Analyse(name.toStdString(), produced);
    }
    const Recording recordings[] = {
        {"quiet", {}},
        {"three short clicks", {{1000, 5, 70}, {20000, 5, 70}, {40000, 5, 70}}},
        {"a switching pair", {{10000, 5, 70}, {10197, 5, 70}}},
        {"a 600 ms group", {{10000, 30, 70}, {10150, 30, 70}, {10300, 30, 70}}},
        {"a continuous disturbance", {{10000, 300, 75}}},
        {"forty clicks", {}},
        {"twelve short clicks", {}},
        {"eight long clicks, three above Lq", {}},
    };
    for (Recording r : recordings) {
        const std::string what = r.what;
        if (what == "forty clicks" || what == "twelve short clicks") {
            for (int i = 0; i < (what == "forty clicks" ? 40 : 12); ++i)
                r.bursts.emplace_back(1000 + i * 1400, 5, 70);
        } else if (what == "eight long clicks, three above Lq") {
            for (int i = 0; i < 8; ++i)
                r.bursts.emplace_back(2000 + i * 7000, 30, i < 3 ? 120 : 70);
        }
        Analyses a;
        a.Record(r);
        a.Analyse(what, produced);
    }

    std::set<std::pair<int, std::string>> seen;
    std::set<std::size_t> lastSteps;
    for (const Produced& p : produced) {
        const FlowRoute drawn = ReceiveRoute(p.edition, p.route);
        if (!seen.insert({static_cast<int>(p.edition), RouteText(drawn)}).second) continue;
        SCOPED_TRACE(FlowEditionName(p.edition).toStdString() + ", " + p.what + ": " + RouteText(p.route));
        const FlowChart& chart = FlowChartOf(p.edition);
        const RouteWalk w = WalkRoute(chart, DrawnSegments(chart, drawn));
        EXPECT_EQ(w.fault, "");
        ASSERT_TRUE(w.end.has_value());
        const FlowNodeKind end = chart.nodes[*w.end].kind;
        EXPECT_EQ(end, p.status == kStatusPassed ? FlowNodeKind::Pass : FlowNodeKind::Fail);
        EXPECT_EQ(drawn[0], p.status == kStatusPassed);
        lastSteps.insert(w.order.back());
    }
    // Every way to a verdict was taken: N >= 30, the exceptions, N <= 5 and
    // both ends of the upper-quartile test.
    EXPECT_EQ(lastSteps, (std::set<std::size_t>{10, 22, 28, 39, 41}));
}

// The Ed. 7 chart has no route segments above its first decision; the start
// box leads there along plain connectors.
TEST(FlowRoute, Ed7RouteStartsBelowTheStartBox) {
    const FlowChart& c = FlowChartOf(FlowEdition::Ed7);
    ASSERT_NE(c.routeOrigin, c.startNode);
    std::size_t at = c.startNode;
    for (int hops = 0; hops < 4 && at != c.routeOrigin; ++hops) {
        for (const FlowConnector& k : c.connectors) {
            if (k.legs.size() == 1 && k.legs[0].flag == 0 && NodeAt(c, k.legs[0].line.p1()) == at) {
                at = *NodeAt(c, k.legs[0].line.p2());
                break;
            }
        }
    }
    EXPECT_EQ(at, c.routeOrigin);
    for (FlowEdition e : {FlowEdition::Ed5, FlowEdition::Ed6})
        EXPECT_EQ(FlowChartOf(e).routeOrigin, FlowChartOf(e).startNode);
}
