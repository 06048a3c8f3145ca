#pragma once
// The result grid of the main window: one column per channel with the click
// rate, clicks, continuous disturbances, L, Lq and the clicks above Lq, and
// the analysis caption. It is shown twice: as the strip along the bottom of
// the window (which stays in view whatever page is shown, with the sample
// period) and on the results page (with the frequency row).
#include <QWidget>
#include <array>

#include "base/UserInterface.h"
#include "evaluation/ResultGrid.h"

class QGridLayout;
class QLabel;

namespace tarvex::ui {

class ResultStrip final : public QWidget, public IResultGrid {
public:
    // kStrip: lblClicks2_ ... lblLAnalysis2, lblMeasTime2. kResultsPage: the
    // same rows as lblClicks_ ... lblLAnalysis with the frequency row lblFreq_
    // (the members keep the strip's names; the object names tell them apart).
    enum Place { kStrip, kResultsPage };
    explicit ResultStrip(IMessages* messages, QWidget* parent = nullptr, Place place = kStrip);

    // Columns 1..count are shown.
    void SetChannelCount(int32_t count);
    // The channel caption (lblFreqColor2) with its colour mark.
    void SetChannelCaption(int32_t channel, const QString& text, const QColor& color);
    void SetLimit(int32_t channel, const QString& text);
    QString LimitText(int32_t channel) const;
    // The verdict row: PASSED, FAILED, "No data", "Live" ... in its colour.
    void SetVerdict(int32_t channel, const QString& text, const QColor& colour);
    // The caption of the "Clicks > Lq [%]" row (empty hides it).
    void SetPercentCaption(const QString& caption);
    // The upper-quartile drawing of four channels under interpretation 2:
    // the last row holds percentages under channels 1 and 2 but the maximum
    // allowed number (a quarter of channel 2's clicks) under channels 3 and
    // 4, which also take channel 2's click rate. Labels below the row say
    // which is which; arrows lead from channel 2's figures to theirs.
    void ShowUpperQuartileDrawing(bool shown);
    bool UpperQuartileDrawingShown() const { return m_quartileShown; }
    void SetMeasTime(const QString& text);
    // The value labels of the shown channels: enabled when idle, greyed
    // while a run measures.
    void SetValuesEnabled(bool enabled);

    // IResultGrid
    void SetChannelResults(int32_t channel, const ChannelResultTexts& texts) override;
    void SetAnalysisCaption(const QString& caption, uint32_t color) override;
    void SetClickRateText(int32_t channel, const QString& text) override;
    // "No data" or "Short run" beside the channel's caption; the sentence
    // behind it as the tool tip.
    void SetChannelNote(int32_t channel, const QString& note, const QString& detail) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Labels by their names in the program; index = channel (0 unused).
    // Others find them by their object names, never through members.
    using Row = std::array<QLabel*, 5>;
    Row lblFreqColor2{}, shpFreqColor2{}, lblNote{};
    Row lblClickRate2_{}, lblClicks2_{}, lblContDist2_{}, lblL2_{}, lblLq2_{}, lblClicksGreateLq2_{},
        lblClicksGreateLqPC2_{}, lblVerdict{};
    QLabel* lblClicksGreateLqPC2 = nullptr;  // the row caption
    // The upper-quartile drawing's labels.
    QLabel* lblQuart = nullptr;            // its caption, left
    QLabel* lblClicksLqPercMCM = nullptr;  // under channels 1 and 2
    QLabel* lblMaxNrAllClicks = nullptr;   // under channels 3 and 4
    QLabel* lblLAnalysis2 = nullptr;
    QLabel* lblMeasTime2 = nullptr;

    class QuartileLines;
    void AddRow(int row, const QString& caption, Row& labels, const QString& prefix);
    IMessages* m_messages;
    Place m_place;
    QGridLayout* m_grid = nullptr;
    int32_t m_channels = 4;
    QuartileLines* m_quartileLines = nullptr;
    bool m_quartileShown = false;
};

}  // namespace tarvex::ui
