#pragma once
// frmUseManual: before a one-channel run at 1.4 MHz or 30 MHz that would
// measure its clicks, the user may take the click rate measured at 500 kHz
// instead. "Yes" with a rate from 0 to below 30 switches the click-rate page
// to "Manually" with that rate; any other entry is refused in lblWarning and
// the dialog stays. "No" and the close box change nothing.
#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvex::ui {

class SettingsPages;

class UseManualDialog final : public QDialog {
public:
    explicit UseManualDialog(SettingsPages& pages, QWidget* parent = nullptr);

    // The rate as the user typed it.
    QString TypedRate() const;

private:
    // Found by their object names outside.
    QLineEdit* txtCR500 = nullptr;
    QLabel* lblWarning = nullptr;
    std::array<QPushButton*, 2> cmdOK{};  // 0 "Yes", 1 "No"
    void Yes();
    SettingsPages& m_pages;
};

}  // namespace tarvex::ui
