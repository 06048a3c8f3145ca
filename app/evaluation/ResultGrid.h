#pragma once
// The main window's result grid as the evaluation sees it: one row of labels
// per channel (each shown twice, on the settings page and under the graph),
// the "Final Analysis" / "Live Analysis" caption. It only receives: what the
// evaluation and the run decide on comes from the results and the settings.
#include <QString>
#include <array>
#include <cstdint>
#include <utility>

namespace tarvex {

// The texts of one channel's labels, already formatted.
struct ChannelResultTexts {
    QString clicks;                // lblClicks_ / lblClicks2_
    QString clickRate;             // lblClickRate_ / lblClickRate2_
    QString contDist;              // lblContDist_ / lblContDist2_
    QString limit;                 // lblL_ / lblL2_
    QString lq;                    // lblLq_ / lblLq2_
    QString clicksAboveLq;         // lblClicksGreateLq_ / lblClicksGreateLq2_
    QString clicksAboveLqPercent;  // lblClicksGreateLqPC_ / lblClicksGreateLqPC2_
};

inline constexpr uint32_t kAnalysisLabelBlack = 0x000000;
inline constexpr uint32_t kAnalysisLabelGrey = 0x808080;

class IResultGrid {
public:
    virtual ~IResultGrid() = default;
    // Channel 1..4; both rows of labels get the same texts.
    virtual void SetChannelResults(int32_t channel, const ChannelResultTexts& texts) = 0;
    // lblLAnalysis / lblLAnalysis2 (the colour is that of lblLAnalysis2).
    virtual void SetAnalysisCaption(const QString& caption, uint32_t color) = 0;
    // A new text for both click-rate labels of the channel (the live check
    // shows channel 2's rate for 3 and 4).
    virtual void SetClickRateText(int32_t channel, const QString& text) = 0;
    // A word beside the channel's figures ("No data", "Short run") and the
    // sentence behind it; both empty to clear. Grids without room ignore it.
    virtual void SetChannelNote(int32_t channel, const QString& note, const QString& detail) {
        (void)channel, (void)note, (void)detail;
    }
};

// Without windows: remembers what the window would show.
class RecordingResultGrid : public IResultGrid {
public:
    void SetChannelResults(int32_t channel, const ChannelResultTexts& texts) override {
        if (channel >= 1 && channel <= 4) rows[static_cast<size_t>(channel)] = texts;
    }
    void SetAnalysisCaption(const QString& text, uint32_t color) override {
        caption = text;
        captionColor = color;
    }
    void SetClickRateText(int32_t channel, const QString& text) override {
        if (channel >= 1 && channel <= 4) rows[static_cast<size_t>(channel)].clickRate = text;
    }
    // What the window would show now.
    QString ClicksText(int32_t channel) const {
        return channel >= 1 && channel <= 4 ? rows[static_cast<size_t>(channel)].clicks : QString();
    }
    QString ClickRateText(int32_t channel) const {
        return channel >= 1 && channel <= 4 ? rows[static_cast<size_t>(channel)].clickRate : QString();
    }
    void SetChannelNote(int32_t channel, const QString& note, const QString& detail) override {
        if (channel >= 1 && channel <= 4) notes[static_cast<size_t>(channel)] = {note, detail};
    }

    std::array<ChannelResultTexts, 5> rows;            // index = channel number
    std::array<std::pair<QString, QString>, 5> notes;  // index = channel number: note, detail
    QString caption;
    uint32_t captionColor = 0;
};

}  // namespace tarvex
