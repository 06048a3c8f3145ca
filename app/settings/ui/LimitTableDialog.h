#pragma once
// "Limit for continuous disturbances": the predefined limits by equipment
// category. Opened from the channel page; "OK" writes the chosen limits into
// the settings it was given.
#include <QDialog>
#include <array>

#include "settings/LimitTable.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tarvex {
class cMeasSettings;
}

namespace tarvex::ui {

class LimitTableDialog final : public QDialog {
public:
    LimitTableDialog(cMeasSettings& settings, QWidget* parent = nullptr);

    // Prepares the dialog for `settings`, shows it modally and applies the
    // choice. The channel index is the caller's and not used further.
    static void ShowModal(cMeasSettings& settings, int channelIndex, QWidget* parent = nullptr);

    // Opening: selects the matching category and frequency; the dialog is
    // then ready for exec() and Finish().
    void Prepare();
    // After the dialog has closed: applies the choice unless cancelled.
    void Finish();

    bool blnCancel = false;

private:
    // Controls by their names in the program; others find them by these
    // names as object names, never through members.
    std::array<QRadioButton*, 6> optLimitType{};
    QGroupBox* fraFourChannels = nullptr;
    QGroupBox* fraOneChannel = nullptr;
    std::array<QLabel*, 4> lblLimit{};
    QComboBox* cboLimitTabFreq = nullptr;
    QLabel* LimitTabLFLimitLabel = nullptr;
    QPushButton* LimitTabOKBtn = nullptr;
    QPushButton* LimitTabCancelBtn = nullptr;

    void ShowLimits();
    LimitTableState Current() const;

    cMeasSettings& m_settings;
    QButtonGroup* m_types = nullptr;
    LimitTableState m_state;
    bool m_events = false;  // handlers off while the dialog is prepared
};

}  // namespace tarvex::ui
