#pragma once
// The predefined limits for continuous disturbances by equipment category,
// and the logic of the dialog that offers them: which category and frequency
// it opens with, the limit texts it shows, and what "OK" writes.
#include <QString>
#include <array>
#include <cstdint>

namespace tarvex {

class cMeasSettings;

inline constexpr int32_t kLimitCategories = 5;   // table categories 0..4
inline constexpr int32_t kUserDefinedLimit = 5;  // "User Defined"
inline constexpr int32_t kLimitRows = 4;         // 150 kHz, 500 kHz, 1.4 MHz, 30 MHz

inline constexpr const char* kLimitCategoryCaptions[] = {
    "Mains Terminals",           "Additional Terminals",
    "Tools Rated Power <= 700W", "Tools Rated Power 700 - 1000W",
    "Tools Rated Power > 1000W", "User Defined",
};
// The frequency items of the one-channel frame, in MHz.
inline constexpr const char* kLimitFrequencyItems[] = {"0.15", "0.5", "1.4", "30"};

// Limit in dBuV by frequency row and category.
int32_t LimitTableValue(int32_t row, int32_t category);

struct LimitTableState {
    bool fourChannel = false;
    int32_t category = kUserDefinedLimit;
    int32_t frequencyRow = 0;  // one-channel mode: the combo box item
    bool frequencyEnabled = true;
};

// Opening: the category (and in one-channel mode the frequency row) that
// matches the settings' limits exactly; "User Defined" when none does.
LimitTableState OpenLimitTable(const cMeasSettings& settings);

// The limit label texts: four in four-channel mode ("66 dBuV"), one in
// one-channel mode ("66 dBµV").
std::array<QString, kLimitRows> FourChannelLimitTexts(const LimitTableState& state,
                                                      const cMeasSettings& settings);
QString OneChannelLimitText(const LimitTableState& state, const cMeasSettings& settings);

// "OK": writes the chosen category's limits into the settings; "User
// Defined" changes nothing.
void ApplyLimitTable(const LimitTableState& state, cMeasSettings& settings);

}  // namespace tarvex
