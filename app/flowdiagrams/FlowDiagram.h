#pragma once
// What a flow diagram window keeps between showings: its edition, the route
// handed to it (already adjusted for the edition) and the four click rates
// with the texts of their hidden labels. The route and rates survive closing
// the window; they are drawn again the next time it is shown.
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "flowdiagrams/FlowChart.h"
#include "flowdiagrams/FlowRoute.h"

namespace tarvex {

class cFlowDiagram {
public:
    static constexpr std::size_t kRates = 4;

    explicit cFlowDiagram(FlowEdition edition) : m_edition(edition) {}

    FlowEdition Edition() const { return m_edition; }
    const FlowChart& Chart() const { return FlowChartOf(m_edition); }

    // Copies route flags 0..44 with the edition's adjustments (ReceiveRoute).
    template <class Range>
    void Draw_Lines(const Range& route) {
        m_ConfigArray = ReceiveRoute(m_edition, ToFlowRoute(route));
    }
    const FlowRoute& ConfigArray() const { return m_ConfigArray; }

    // Copies click rates 0..3 (a shorter range copies what it has) and gives
    // each label "(N = " + the rate rounded to 2 decimals + ")".
    template <class Range>
    void SetClickrateFD(const Range& rates) {
        const std::size_t n = std::min<std::size_t>(kRates, std::size(rates));
        for (std::size_t i = 0; i < n; ++i) {
            m_rates[i] = static_cast<double>(rates[i]);
            m_rateTexts[i] = RateText(m_rates[i], true);
        }
        m_rateCount = std::max(m_rateCount, n);
    }
    const std::array<double, kRates>& Clickrates() const { return m_rates; }

    // The label texts: as SetClickrateFD left them, and as showing the window
    // writes them ("(N = " + the rate as general number text + ")").
    const QString& RateLabelText(std::size_t i) const { return m_rateTexts.at(i); }
    void WriteRateLabelsOnShow() {
        for (std::size_t i = 0; i < m_rateCount; ++i)
            m_rateTexts[i] = RateText(m_rates[i], false);
    }

private:
    static QString RateText(double rate, bool rounded);

    FlowEdition m_edition;
    FlowRoute m_ConfigArray{};
    std::array<double, kRates> m_rates{};
    std::array<QString, kRates> m_rateTexts{};
    std::size_t m_rateCount = 0;  // rates handed over so far
};

}  // namespace tarvex
