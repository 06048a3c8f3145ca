#pragma once
// The "General Settings" dialog's logic: what it shows when it opens and what
// "OK" writes into the store and into both settings objects.
#include <QString>
#include <cstdint>

namespace tarvex {

class cMeasSettings;
class cRegistryStore;
class IMessages;

// The dialog's choices; fdType is the index of the selected edition option
// (0 = Ed. 6, 1 = Ed. 5, 2 = Ed. 7).
struct GeneralSettingsChoice {
    bool oneChannel = false;
    bool channelChoiceEnabled = true;  // the frame and both channel options
    int32_t fdType = 2;
    bool liveAnalysis = true;
    bool liveAnalysisEnabled = true;
    bool editionsEnabled = true;
    bool repetitiveIgniters = false;
    bool denanLaw = false;
};

// Opening: the choices from the program's settings.
GeneralSettingsChoice GeneralSettingsFor(const cMeasSettings& settings);

// The enable states after "Repetitive Igniters" is clicked: checked clears
// and disables "Live Analysis" and disables the editions.
void ApplyRepetitiveIgnitersClick(GeneralSettingsChoice& choice);

// lblHelp for an edition index.
QString EditionHelpText(int32_t fdType);

// "OK": writes the values into the store (section "MeasSettings") and into
// `settings` (g_MeasSettings) and `tmp` (the working copy), in the dialog's
// order. The restart warning goes through `messages`.
void ApplyGeneralSettings(const GeneralSettingsChoice& choice, cMeasSettings& settings, cMeasSettings& tmp,
                          cRegistryStore& store, IMessages& messages);

}  // namespace tarvex
