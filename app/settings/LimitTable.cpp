/*
 * Holds a fixed table of limits for continuous disturbances, indexed by frequency row and
 * category, and the logic of the dialog that offers it. OpenLimitTable finds the category, and in
 * one-channel mode the frequency row, whose table values equal the current limits. The text
 * functions render the limits for that state, and ApplyLimitTable writes the chosen column back
 * into the channels.
 */
#include "settings/LimitTable.h"

#include "base/Numbers.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {

// Rows: 150 kHz, 500 kHz, 1.4 MHz, 30 MHz; columns: categories 0..4.
constexpr int32_t kTable[kLimitRows][kLimitCategories] = {
    {66, 80, 66, 70, 76},
    {56, 74, 59, 63, 69},
    {56, 74, 59, 63, 69},
    {60, 74, 64, 68, 74},
};

// The four rows match kLimitFrequencyItems and the default channels 1 to 4.
bool ValidRow(int32_t row) {
    return row >= 0 && row < kLimitRows;
}

}  // namespace

int32_t LimitTableValue(int32_t row, int32_t category) {
    // Any row or category outside the table, including kUserDefinedLimit, gives 0.
    if (!ValidRow(row) || category < 0 || category >= kLimitCategories) return 0;
    return kTable[row][category];
}

LimitTableState OpenLimitTable(const cMeasSettings& s) {
    LimitTableState st;
    st.fourChannel = s.MCM;
    if (s.ChannelCount() < 1) return st;
    // In four-channel mode a category matches only when channels 1 to 4 all equal its column, and
    // the first such column wins. For example, limits 66, 56, 56, 60 give category 0. With fewer
    // than four channels nothing matches, and the state stays "User Defined".
    if (st.fourChannel) {
        for (int32_t cat = 0; cat < kLimitCategories; ++cat) {
            bool all = s.ChannelCount() >= kLimitRows;
            for (int32_t n = 1; all && n <= kLimitRows; ++n)
                all = s.GetChannelMeasSetting(n).Limit_dBuV == kTable[n - 1][cat];
            if (all) {
                st.category = cat;
                break;
            }
        }
        return st;
    }
    const auto& ch = s.GetChannelMeasSetting(1);
    for (int32_t row = 0; row < kLimitRows; ++row) {
        // The item is given in MHz and is scaled to kHz for an exact comparison, for example "1.4"
        // gives 1400. With no match the row stays 0, the box stays enabled and the category stays
        // "User Defined".
        if (ParseDecimal(QString::fromLatin1(kLimitFrequencyItems[row])) * 1000 == ch.Frequency_kHz()) {
            st.frequencyRow = row;
            st.frequencyEnabled = false;
            for (int32_t cat = 0; cat < kLimitCategories; ++cat) {
                if (ch.Limit_dBuV == kTable[row][cat]) {
                    st.category = cat;
                    break;
                }
            }
            break;
        }
    }
    return st;
}

std::array<QString, kLimitRows> FourChannelLimitTexts(const LimitTableState& st, const cMeasSettings& s) {
    std::array<QString, kLimitRows> texts;
    for (int32_t n = 0; n < kLimitRows; ++n) {
        double value = 0;
        // For "User Defined" each label shows its channel's own limit, and 0 for a channel that
        // does not exist.
        if (st.category == kUserDefinedLimit) {
            if (n + 1 <= s.ChannelCount()) value = s.GetChannelMeasSetting(n + 1).Limit_dBuV;
        } else {
            value = LimitTableValue(n, st.category);
        }
        texts[static_cast<size_t>(n)] = FormatShortest(value) + QStringLiteral(" dBuV");
    }
    return texts;
}

QString OneChannelLimitText(const LimitTableState& st, const cMeasSettings& s) {
    double value = 0;
    if (st.category == kUserDefinedLimit) {
        // With more than one channel, the channel of the frequency row.
        const int32_t channel = s.ChannelCount() > 1 ? st.frequencyRow + 1 : 1;
        if (channel >= 1 && channel <= s.ChannelCount()) value = s.GetChannelMeasSetting(channel).Limit_dBuV;
    } else {
        value = LimitTableValue(st.frequencyRow, st.category);
    }
    // This label uses the µ sign, while the four-channel labels use "dBuV".
    return FormatShortest(value) + QStringLiteral(" dB\u00B5V");
}

void ApplyLimitTable(const LimitTableState& st, cMeasSettings& s) {
    // "User Defined" (5) and any invalid category return here, so the limits stay untouched.
    if (st.category < 0 || st.category >= kLimitCategories) return;
    if (st.fourChannel) {
        // Writes at most the first four channels, each from its own row of the table.
        for (int32_t n = 1; n <= s.ChannelCount() && n <= kLimitRows; ++n)
            s.GetChannelMeasSetting(n).Limit_dBuV = kTable[n - 1][st.category];
    } else if (s.ChannelCount() >= 1 && ValidRow(st.frequencyRow)) {
        // Row and category are both checked above, so this table lookup is always in bounds.
        s.GetChannelMeasSetting(1).Limit_dBuV = kTable[st.frequencyRow][st.category];
    }
}

}  // namespace tarvex
