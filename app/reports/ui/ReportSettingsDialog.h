#pragma once
// "Report Settings": the report name and folder. From the settings menu both
// can be changed; before a report is written as a PDF only the name can, and
// when that file exists already "Overwrite" and "Attach" take the place of
// "OK".
#include <QDialog>

#include "reports/ReportOutput.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvex {
class IMessages;
}

namespace tarvex::ui {

class ReportSettingsDialog final : public QDialog {
public:
    explicit ReportSettingsDialog(IMessages& messages, QWidget* parent = nullptr);

    // The dialog: Cancel (or the close box) leaves `name` and `folder` as they are.
    ReportNameChoice ShowEx(bool blnReportNameOnly, QString& strReportName, QString& strReportPath);

private:
    // Controls by their names in the program; others find them by these
    // names as object names, never through members.
    QLineEdit* txtReportName = nullptr;
    QLabel* lblReportFolder = nullptr;
    QLineEdit* txtReportFolder = nullptr;
    QPushButton* cmdOverwrite = nullptr;
    QPushButton* cmdAttach = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* CancelButton = nullptr;

    void UpdateButtons();
    // True (after saying why) when the name cannot be a file name.
    bool NameRefused();
    void Accept(ReportNameChoice choice);
    void cmdOverwrite_Click();

    IMessages& m_messages;
    ReportNameChoice m_choice = ReportNameChoice::Cancel;
};

// The name dialog for the output preparation: a fresh dialog for each use.
class WidgetReportNameDialog final : public IReportNameDialog {
public:
    WidgetReportNameDialog(IMessages& messages, QWidget* parent) : m_messages(messages), m_parent(parent) {}
    ReportNameChoice ShowEx(bool nameOnly, QString& name, QString& folder) override;

private:
    IMessages& m_messages;
    QWidget* m_parent;
};

}  // namespace tarvex::ui
