#pragma once
// "General Settings": channel count, CISPR 14-1 edition, live analysis,
// repetitive igniters and the Denan law. "OK" writes at once into the store
// and into both settings objects.
#include <QDialog>
#include <array>
#include <functional>

#include "settings/GeneralSettings.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tarvex {
class cMeasSettings;
class cRegistryStore;
class IMessages;
}  // namespace tarvex

namespace tarvex::ui {

class GeneralSettingsDialog final : public QDialog {
public:
    // `resetSettings` is the main window's ResetSettings; `refreshPanels` its
    // PublicUpdateTabChannels.
    GeneralSettingsDialog(cMeasSettings& settings, cMeasSettings& tmp, cRegistryStore& store,
                          IMessages& messages, std::function<void()> resetSettings,
                          std::function<void()> refreshPanels, QWidget* parent = nullptr);

    // Opening: fills the controls from the program's settings.
    void FillFromSettings();

private:
    // Controls by their names in the program; others find them by these
    // names as object names, never through members.
    QGroupBox* fraChannels = nullptr;
    std::array<QRadioButton*, 2> optChannel{};
    std::array<QRadioButton*, 3> optFD{};
    QLabel* lblHelp = nullptr;
    QCheckBox* chkLiveAnalysis = nullptr;
    QCheckBox* chkRepetitiveIgniters = nullptr;
    QCheckBox* chkDenanLaw = nullptr;
    QPushButton* cmdResetSettings = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

    GeneralSettingsChoice Choice() const;
    void ShowChoice(const GeneralSettingsChoice& c);
    void cmdOk_Click();

    cMeasSettings& m_settings;
    cMeasSettings& m_tmp;
    cRegistryStore& m_store;
    IMessages& m_messages;
    std::function<void()> m_resetSettings;
    std::function<void()> m_refreshPanels;
    QButtonGroup* m_editions = nullptr;
};

}  // namespace tarvex::ui
