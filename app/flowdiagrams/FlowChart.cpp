/*
 * Builds the evaluation flow charts of Ed. 5, Ed. 6 and Ed. 7 as geometry. ChartBuilder places
 * fixed-size boxes by their centres and turns point lists into connectors whose legs carry route
 * flags. Helper functions lay out the parts the editions share: determining N, the click
 * definition with its exceptions, the short-click pattern, and the Lq formulas with the
 * upper-quartile decision. Most helpers return the main-line point where the next part attaches,
 * and each edition chains the parts in its own order, Ed. 7 with its own top part. FlowChartOf
 * builds each chart once and hands out references, and Segment maps a route flag back to its leg.
 */
#include "flowdiagrams/FlowChart.h"

#include <initializer_list>
#include <stdexcept>

#include "evaluation/RouteFlags.h"

namespace tarvex {

namespace {

// One size per kind of box, so the charts look alike.
constexpr QSizeF kStartSize{170, 34};
constexpr QSizeF kProcessSize{170, 44};
constexpr QSizeF kDecisionSize{216, 70};
constexpr QSizeF kRateTestSize{100, 52};  // the decisions on N alone
constexpr QSizeF kFormulaSize{160, 40};
constexpr QSizeF kTerminalSize{84, 32};

// Accumulates one FlowChart; boxes are addressed by the index Node returns, so connectors can be
// laid out from the anchor points of boxes already added.
class ChartBuilder {
public:
    ChartBuilder(FlowEdition edition, QSizeF size) {
        m_chart.edition = edition;
        m_chart.title = QStringLiteral("CISPR 14-1 ") + FlowEditionName(edition);
        m_chart.size = size;
    }

    // Centres a box of the kind's fixed size on `centre`: a Start box at (300, 28) with size
    // 170×34 gets x 215..385 and y 11..45.
    std::size_t Node(FlowNodeKind kind, QPointF centre, QString text) {
        const QSizeF s = SizeOf(kind);
        FlowNode n;
        n.kind = kind;
        n.rect = QRectF(centre.x() - s.width() / 2, centre.y() - s.height() / 2, s.width(), s.height());
        n.text = std::move(text);
        m_chart.nodes.push_back(std::move(n));
        // Nodes are only appended, so an index returned here stays valid for the whole build.
        return m_chart.nodes.size() - 1;
    }
    std::size_t RateTest(QPointF centre) { return Node(FlowNodeKind::RateTest, centre, QStringLiteral("N")); }

    // The reference points into the node vector, so it is read at once and not kept across later
    // Node calls, whose push_back may reallocate the vector.
    const FlowNode& operator[](std::size_t i) const { return m_chart.nodes[i]; }

    // A connector through `points`, one flag per leg (0 for a plain leg).
    void Connect(std::initializer_list<QPointF> points, std::initializer_list<std::size_t> flags,
                 bool arrow = true, QString label = {}, LabelSide side = LabelSide::Above) {
        // A connector of k points has k−1 legs, for example three points with two flags; any other
        // count throws while the chart is being built.
        if (points.size() != flags.size() + 1) throw std::logic_error("one flag per leg");
        FlowConnector c;
        const QPointF* p = points.begin();
        // Each flag pairs with the leg from the current point to the next, so legs follow the flow
        // and each starts where the previous one ends.
        for (std::size_t flag : flags) {
            c.legs.push_back({QLineF(p[0], p[1]), flag});
            ++p;
        }
        c.arrow = arrow;
        c.label = std::move(label);
        c.labelSide = side;
        m_chart.connectors.push_back(std::move(c));
    }

    FlowChart& Chart() { return m_chart; }

private:
    static QSizeF SizeOf(FlowNodeKind kind) {
        switch (kind) {
            case FlowNodeKind::Start:
                return kStartSize;
            case FlowNodeKind::Process:
                return kProcessSize;
            case FlowNodeKind::Decision:
                return kDecisionSize;
            case FlowNodeKind::RateTest:
                return kRateTestSize;
            case FlowNodeKind::Formula:
                return kFormulaSize;
            case FlowNodeKind::Pass:
            case FlowNodeKind::Fail:
                return kTerminalSize;
        }
        // Reached only for a value outside the enumerators, which falls back to the process size.
        return kProcessSize;
    }

    FlowChart m_chart;
};

QPointF Pt(double x, double y) {
    return {x, y};
}

// Texts shared by the charts.
const QString kEut = QStringLiteral("Equipment under test");
const QString kPass = QStringLiteral("PASS");
const QString kFail = QStringLiteral("FAIL");
const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");
const QString kLqFixed = QStringLiteral("Lq = L + 44\u00a0dB");
const QString kLqFromN = QStringLiteral("Lq = L + 20 lg (30/N)\u00a0dB");
const QString kQuartile = QStringLiteral("Share of the clicks above Lq");

// From the start box through the two ways of determining N and their tests on
// N, to the junction below them (Ed. 5 and Ed. 6). Returns the junction.
QPointF BuildDeterminingN(ChartBuilder& b, FlowChart& c) {
    // cx is the main column; xm and xs are the columns for measuring N and for counting it.
    const double cx = 300, xm = 175, xs = 425;
    const std::size_t start = b.Node(FlowNodeKind::Start, Pt(cx, 28), kEut);
    const std::size_t measuring =
        b.Node(FlowNodeKind::Process, Pt(xm, 104), QStringLiteral("Determine N by\nmeasuring the clicks"));
    const std::size_t counting = b.Node(FlowNodeKind::Process, Pt(xs, 104),
                                        QStringLiteral("Determine N by counting\nthe switching operations"));
    const std::size_t measuredN = b.RateTest(Pt(xm, 178));
    const std::size_t countedN = b.RateTest(Pt(xs, 178));
    const std::size_t fail = b.Node(FlowNodeKind::Fail, Pt(56, 248), kFail);
    c.startNode = start;
    // Here the chart's start and the route's origin are the same box, since the first flagged leg
    // leaves the start box.
    c.routeOrigin = start;

    // The fork lies 17 px below the start box's bottom (45), where the route splits into the two
    // ways of determining N; the junction at y 236 is where both N < 30 exits meet the main line.
    const QPointF fork(cx, 62);
    const QPointF junction(cx, 236);
    // No arrowhead, because this leg ends at the fork and not at a box.
    b.Connect({b[start].Bottom(), fork}, {kRouteMeasuredNEntry}, false);
    b.Connect({fork, Pt(xm, fork.y()), b[measuring].Top()}, {kRouteStartToMeasuredN, kRouteIntoMeasuredN});
    b.Connect({fork, Pt(xs, fork.y()), b[counting].Top()}, {kRouteStartToSwitchingN, kRouteIntoSwitchingN});
    b.Connect({b[measuring].Bottom(), b[measuredN].Top()}, {kRouteMeasuredNToNTest});
    b.Connect({b[counting].Bottom(), b[countedN].Top()}, {kRouteSwitchingNToNTest});
    // Too many switching operations: N is measured from the clicks instead.
    b.Connect({b[countedN].Left(), Pt(cx, b[countedN].Left().y()), Pt(cx, b[measuring].Right().y()),
               b[measuring].Right()},
              {kRouteSwitchingHighNBack1, kRouteSwitchingHighNBack2, kRouteSwitchingHighNBack3}, true,
              QStringLiteral("N ≥ 30"));
    // The corner takes its x from the fail box's top (56), so the connector runs left from the
    // measured test and then down into the fail box.
    b.Connect({b[measuredN].Left(), Pt(b[fail].Top().x(), b[measuredN].Left().y()), b[fail].Top()},
              {kRouteHighNToFail1, kRouteHighNToFail2}, true, QStringLiteral("N ≥ 30"));
    // Both N < 30 exits end at the shared junction without arrowheads; the caller's connector on
    // from the junction carries the arrow.
    b.Connect({b[measuredN].Bottom(), Pt(xm, junction.y()), junction},
              {kRouteLowNMeasured1, kRouteLowNMeasured2}, false, QStringLiteral("N < 30"), LabelSide::Right);
    b.Connect({b[countedN].Bottom(), Pt(xs, junction.y()), junction},
              {kRouteLowNSwitching1, kRouteLowNSwitching2}, false, QStringLiteral("N < 30"),
              LabelSide::Right);
    // Rate anchors 0 and 1 are the top-right corners of the measured and counted tests on N.
    c.rateAnchors[0] = b[measuredN].rect.topRight();
    c.rateAnchors[1] = b[countedN].rect.topRight();
    return junction;
}

// The Lq formulas below their test on N and the upper-quartile decision with
// its Pass and Fail boxes. `top` is the top of the test on N, reached from
// `mainLine` along `entryFlag`; `low`/`high` label its two exits.
void BuildLqAndQuartile(ChartBuilder& b, FlowChart& c, double cx, double xl, double xr, double top,
                        const QPointF& mainLine, std::size_t entryFlag, const QString& low,
                        const QString& high) {
    // Worked for Ed. 6 with top 640: the test is centred at y 666 (bottom 692), the formulas at y
    // 720 after an 8 px gap, the join at y 760, the quartile decision at y 819, and Pass and Fail
    // at y 864, inside the 908 px chart.
    const std::size_t test = b.RateTest(Pt(cx, top + kRateTestSize.height() / 2));
    const double formulaY = b[test].rect.bottom() + 8 + kFormulaSize.height() / 2;
    const std::size_t fixed = b.Node(FlowNodeKind::Formula, Pt(xl, formulaY), kLqFixed);
    const std::size_t fromN = b.Node(FlowNodeKind::Formula, Pt(xr, formulaY), kLqFromN);
    const double joinY = b[fixed].rect.bottom() + 20;
    const QPointF join(cx, joinY);
    const std::size_t quartile =
        b.Node(FlowNodeKind::Decision, Pt(cx, joinY + 24 + kDecisionSize.height() / 2), kQuartile);
    // The terminals' tops lie 6 px above the decision's bottom, but they sit in the side columns
    // (x 68..152 and 434..518), clear of the decision's x 192..408.
    const double endY =
        b[quartile].rect.center().y() + kDecisionSize.height() / 2 - 6 + kTerminalSize.height() / 2;
    const std::size_t pass = b.Node(FlowNodeKind::Pass, Pt(xl, endY), kPass);
    const std::size_t fail = b.Node(FlowNodeKind::Fail, Pt(xr, endY), kFail);

    // The entry runs straight down from the caller's junction to the test, carrying whichever flag
    // the edition passes in.
    b.Connect({mainLine, b[test].Top()}, {entryFlag});
    b.Connect({b[test].Left(), Pt(xl, b[test].Left().y()), b[fixed].Top()},
              {kRouteLowRateLq1, kRouteLowRateLq2}, true, low);
    b.Connect({b[test].Right(), Pt(xr, b[test].Right().y()), b[fromN].Top()}, {kRouteRateLq1, kRouteRateLq2},
              true, high);
    b.Connect({b[fixed].Bottom(), Pt(xl, joinY), join}, {kRouteLowRateLq3, kRouteLowRateLq4}, false);
    b.Connect({b[fromN].Bottom(), Pt(xr, joinY), join}, {kRouteRateLq3, kRouteRateLq4}, false);
    b.Connect({join, b[quartile].Top()}, {kRouteLqToQuartile});
    b.Connect({b[quartile].Left(), Pt(xl, b[quartile].Left().y()), b[pass].Top()},
              {kRouteQuartilePass1, kRouteQuartilePass2}, true, QStringLiteral("≤ 25 %"));
    b.Connect({b[quartile].Right(), Pt(xr, b[quartile].Right().y()), b[fail].Top()},
              {kRouteQuartileFail1, kRouteQuartileFail2}, true, QStringLiteral("> 25 %"));
    // Rate anchor 3 belongs to this test on N.
    c.rateAnchors[3] = b[test].rect.topRight();
}

// The click-definition decision at `centre` and the exceptions decision to its
// right, joining again on the main line below it. Returns that junction.
QPointF BuildClickDefinition(ChartBuilder& b, QPointF centre, double xr, const QString& definition,
                             const QString& exceptions) {
    // Worked for Ed. 6 at centre (300, 295): the decision's bottom is 330, the exceptions decision
    // is centred at (476, 385), its Fail box at y 470, and the returned junction is (300, 385).
    const std::size_t clicks = b.Node(FlowNodeKind::Decision, centre, definition);
    const double excY = b[clicks].rect.bottom() + 20 + kDecisionSize.height() / 2;
    const std::size_t exc = b.Node(FlowNodeKind::Decision, Pt(xr, excY), exceptions);
    const std::size_t fail =
        b.Node(FlowNodeKind::Fail, Pt(xr, b[exc].rect.bottom() + 34 + kTerminalSize.height() / 2), kFail);
    const QPointF join(centre.x(), excY);

    b.Connect({b[clicks].Right(), Pt(xr, centre.y()), b[exc].Top()},
              {kRouteNotOnlyClicks1, kRouteNotOnlyClicks2}, true, kNo);
    // Exceptions that apply lead left onto the main line at the exceptions decision's height, the
    // same point where the click definition's Yes arrives.
    b.Connect({b[exc].Left(), join}, {kRouteExceptionsApply}, false, kYes);
    b.Connect({b[exc].Bottom(), Pt(xr, b[exc].rect.bottom() + 12), b[fail].Top()},
              {kRouteExceptionsFail1, kRouteExceptionsFail2}, true, kNo, LabelSide::Right);
    b.Connect({b[clicks].Bottom(), join}, {kRouteOnlyClicks}, false, kYes, LabelSide::Right);
    return join;
}

// The short-click decision at `centre` with its test on N to the left.
// Returns the junction on the main line where its two ways on meet.
QPointF BuildShortClicks(ChartBuilder& b, FlowChart& c, QPointF centre, double xl, const QString& text) {
    // Worked for Ed. 6 at centre (300, 464): the test on N is centred at (110, 547), its Pass box
    // at y 621, and the returned junction is (300, 547).
    const std::size_t shortClicks = b.Node(FlowNodeKind::Decision, centre, text);
    const std::size_t test =
        b.RateTest(Pt(xl, b[shortClicks].rect.bottom() + 22 + kRateTestSize.height() / 2));
    const std::size_t pass =
        b.Node(FlowNodeKind::Pass, Pt(xl, b[test].rect.bottom() + 32 + kTerminalSize.height() / 2), kPass);
    const QPointF join(centre.x(), b[test].rect.center().y());

    b.Connect({b[shortClicks].Left(), Pt(xl, centre.y()), b[test].Top()},
              {kRouteShortClicks1, kRouteShortClicks2}, true, kYes);
    b.Connect({b[test].Bottom(), Pt(xl, b[test].rect.bottom() + 12), b[pass].Top()},
              {kRouteFewShortClicksPass1, kRouteFewShortClicksPass2}, true, QStringLiteral("N ≤ 5"),
              LabelSide::Right);
    // More than five short clicks rejoin the main line from the test's right side, level with the
    // test's centre.
    b.Connect({b[test].Right(), join}, {kRouteManyShortClicks}, false, QStringLiteral("N > 5"));
    b.Connect({b[shortClicks].Bottom(), join}, {kRouteNotShortClicks}, false, kNo, LabelSide::Right);
    // Rate anchor 2 belongs to this test on N.
    c.rateAnchors[2] = b[test].rect.topRight();
    return join;
}

// Ed. 6: click definition and exceptions first, then the short-click pattern.
FlowChart BuildEd6() {
    // Ed. 5 and Ed. 6 share the 600×908 picture size and the same three columns.
    ChartBuilder b(FlowEdition::Ed6, QSizeF(600, 908));
    FlowChart& c = b.Chart();
    const double cx = 300, xl = 110, xr = 476;
    const QPointF lowN = BuildDeterminingN(b, c);
    // The click definition starts 24 px below the junction at y 236, which puts its centre at y
    // 295.
    const QPointF clicksCentre(cx, lowN.y() + 24 + kDecisionSize.height() / 2);
    b.Connect({lowN, Pt(cx, clicksCentre.y() - kDecisionSize.height() / 2)}, {kRouteLowNMeasured3});
    const QPointF onlyClicks = BuildClickDefinition(
        b, clicksCentre, xr, QStringLiteral("All disturbances conform to the click definition?"),
        QStringLiteral("Exceptions apply (switching pairs, 600\u00a0ms rule)?"));
    const QPointF shortCentre(cx, onlyClicks.y() + 44 + kDecisionSize.height() / 2);
    b.Connect({onlyClicks, Pt(cx, shortCentre.y() - kDecisionSize.height() / 2)},
              {kRouteOnlyClicksToShortTest});
    const QPointF lqLine = BuildShortClicks(
        b, c, shortCentre, xl,
        QStringLiteral("All clicks ≤\u00a020\u00a0ms and 90\u00a0% of them <\u00a010\u00a0ms?"));
    // The Lq part's top is fixed at 640, just below the short-click Pass box, which ends at 637.
    BuildLqAndQuartile(b, c, cx, xl, xr, 640, lqLine, kRouteToLqTest, QStringLiteral("N < 0.2"),
                       QStringLiteral("N ≥ 0.2"));
    // c refers to the builder's chart, so std::move makes the return move it out instead of
    // copying it.
    return std::move(c);
}

// Ed. 5: the short-click pattern before the click definition.
FlowChart BuildEd5() {
    ChartBuilder b(FlowEdition::Ed5, QSizeF(600, 908));
    FlowChart& c = b.Chart();
    const double cx = 300, xl = 110, xr = 476;
    const QPointF lowN = BuildDeterminingN(b, c);
    // Here the short-click part comes first at y 295; its junction at y 378 places the click
    // definition's centre at y 445.
    const QPointF shortCentre(cx, lowN.y() + 24 + kDecisionSize.height() / 2);
    b.Connect({lowN, Pt(cx, shortCentre.y() - kDecisionSize.height() / 2)}, {kRouteLowNMeasured3});
    const QPointF toDefinition = BuildShortClicks(
        b, c, shortCentre, xl,
        QStringLiteral("All clicks <\u00a020\u00a0ms and 90\u00a0% of them <\u00a010\u00a0ms?"));
    const QPointF clicksCentre(cx, toDefinition.y() + 32 + kDecisionSize.height() / 2);
    b.Connect({toDefinition, Pt(cx, clicksCentre.y() - kDecisionSize.height() / 2)}, {kRouteToLqTest});
    // This part ends at the junction (300, 535), and its Fail box at y 620 (bottom 636) stays
    // above the Lq part, whose top is fixed at 650.
    const QPointF onlyClicks = BuildClickDefinition(
        b, clicksCentre, xr, QStringLiteral("Conformity with the click definition (3.2)?"),
        QStringLiteral("Exceptions of 4.2.3 or Annex A apply?"));
    // Here flag 44 leads from the short-click decision to the click definition
    // and flag 43 from its Yes to the test on N.
    BuildLqAndQuartile(b, c, cx, xl, xr, 650, onlyClicks, kRouteOnlyClicksToShortTest,
                       QStringLiteral("N ≤ 0,2"), QStringLiteral("N > 0,2"));
    return std::move(c);
}

// Ed. 7: N measured from the clicks only; the conditions of instantaneous
// switching before the click definition; no short-click decision.
FlowChart BuildEd7() {
    // Ed. 7 is smaller (570×782) and uses a single column for determining N.
    ChartBuilder b(FlowEdition::Ed7, QSizeF(570, 782));
    FlowChart& c = b.Chart();
    const double cx = 285, xl = 105, xr = 455;
    const std::size_t start = b.Node(FlowNodeKind::Start, Pt(cx, 27), kEut);
    const std::size_t measuring =
        b.Node(FlowNodeKind::Process, Pt(cx, 86), QStringLiteral("Determine N by\nmeasuring the clicks"));
    const std::size_t rate = b.RateTest(Pt(cx, 154));
    const std::size_t highFail = b.Node(FlowNodeKind::Fail, Pt(xl, 206), kFail);
    const std::size_t instant =
        b.Node(FlowNodeKind::Decision, Pt(cx, 241),
               QStringLiteral("Conditions of 5.4.3.4 (instantaneous switching) fulfilled?"));
    const std::size_t instantPass = b.Node(FlowNodeKind::Pass, Pt(xr, 288), kPass);
    c.startNode = start;
    // The route starts at the test on N; the legs above it carry flag 0, so no route is drawn
    // through the start and measuring boxes.
    c.routeOrigin = rate;

    b.Connect({b[start].Bottom(), b[measuring].Top()}, {0});
    b.Connect({b[measuring].Bottom(), b[rate].Top()}, {0});
    b.Connect({b[rate].Left(), Pt(xl, b[rate].Left().y()), b[highFail].Top()},
              {kRouteHighNToFail1, kRouteHighNToFail2}, true, QStringLiteral("N ≥ 30"));
    b.Connect({b[rate].Bottom(), b[instant].Top()}, {kRouteLowNMeasured1}, true, QStringLiteral("N < 30"),
              LabelSide::Right);
    // The Yes of instantaneous switching reuses the few-short-clicks pass flags, and its No below
    // reuses kRouteToLqTest, so those route flags land on this chart.
    b.Connect({b[instant].Right(), Pt(xr, b[instant].Right().y()), b[instantPass].Top()},
              {kRouteFewShortClicksPass1, kRouteFewShortClicksPass2}, true, kYes);
    // Fixed at y 347, so the decision's top (312) lies 36 px below the bottom of the
    // instantaneous-switching decision (276).
    const QPointF clicksCentre(cx, 347);
    b.Connect({b[instant].Bottom(), Pt(cx, clicksCentre.y() - kDecisionSize.height() / 2)}, {kRouteToLqTest},
              true, kNo, LabelSide::Right);
    const QPointF onlyClicks = BuildClickDefinition(
        b, clicksCentre, xr, QStringLiteral("All disturbances conform to the click definition?"),
        QStringLiteral("Exceptions apply (switching pairs, 600\u00a0ms rule)?"));
    BuildLqAndQuartile(b, c, cx, xl, xr, 526, onlyClicks, kRouteOnlyClicksToShortTest,
                       QStringLiteral("N < 0.2"), QStringLiteral("N ≥ 0.2"));
    // Both ways of determining N share the one test here, so anchors 0 and 1 coincide; anchor 2
    // moves to the instantaneous-switching decision, and BuildLqAndQuartile has already set anchor
    // 3.
    c.rateAnchors[0] = b[rate].rect.topRight();
    c.rateAnchors[1] = b[rate].rect.topRight();
    c.rateAnchors[2] = b[instant].rect.topRight();
    return std::move(c);
}

}  // namespace

// Code 1 gives Ed. 5, code 2 gives Ed. 7, and 0 or any other code gives Ed. 6.
FlowEdition FlowEditionOf(int32_t fdType) {
    switch (fdType) {
        case 1:
            return FlowEdition::Ed5;
        case 2:
            return FlowEdition::Ed7;
        default:
            return FlowEdition::Ed6;
    }
}

QString FlowEditionName(FlowEdition edition) {
    switch (edition) {
        case FlowEdition::Ed5:
            return QStringLiteral("Ed. 5 (2005)");
        case FlowEdition::Ed7:
            return QStringLiteral("Ed. 7 (2020)");
        case FlowEdition::Ed6:
            break;
    }
    // Reached for Ed. 6 and for any value outside the enumerators.
    return QStringLiteral("Ed. 6 (2016)");
}

std::optional<QLineF> FlowChart::Segment(std::size_t flag) const {
    // Flag 0 marks plain legs, so it never names a segment.
    if (flag == 0) return std::nullopt;
    // Linear search in build order, where the first leg carrying the flag wins; a flag the edition
    // never places yields nothing.
    for (const FlowConnector& c : connectors) {
        for (const FlowLeg& leg : c.legs) {
            if (leg.flag == flag) return leg.line;
        }
    }
    return std::nullopt;
}

const FlowChart& FlowChartOf(FlowEdition edition) {
    // Function-local statics: the first call, for any edition, builds all three charts once
    // (initialisation is thread-safe since C++11), and the returned references stay valid for the
    // rest of the program.
    static const FlowChart ed6 = BuildEd6();
    static const FlowChart ed5 = BuildEd5();
    static const FlowChart ed7 = BuildEd7();
    switch (edition) {
        case FlowEdition::Ed5:
            return ed5;
        case FlowEdition::Ed7:
            return ed7;
        case FlowEdition::Ed6:
            break;
    }
    return ed6;
}

}  // namespace tarvex
