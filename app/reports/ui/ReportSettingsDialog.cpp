/*
 * The Report Settings dialog: a name box, a folder box and a button row in which OK trades places
 * with Overwrite and Attach whenever ShowsOverwriteAttach answers true for the current texts.
 * ShowEx loads the boxes, enables the folder box only when more than the name may change, resets
 * the choice to Cancel and runs the dialog modally. The caller's strings are written back only
 * when a choice other than Cancel was accepted. Every accepting path runs NameRefused first, so a
 * name that ReportNameProblem objects to never leaves the dialog; Overwrite also has to remove the
 * old file before it accepts.
 */
#include "reports/ui/ReportSettingsDialog.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/UserInterface.h"
#include "base/ui/WindowPlacement.h"

namespace tarvex::ui {

ReportSettingsDialog::ReportSettingsDialog(IMessages& messages, QWidget* parent)
    : QDialog(parent), m_messages(messages) {
    setObjectName(QStringLiteral("frmReportSettings"));
    setWindowTitle(QStringLiteral("Report Settings"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QFont f = font();
    f.setPointSizeF(13.5);
    setFont(f);

    auto* nameLabel = new QLabel(QStringLiteral("Report Name"), this);
    txtReportName = new QLineEdit(this);
    txtReportName->setObjectName(QStringLiteral("txtReportName"));
    lblReportFolder = new QLabel(QStringLiteral("Report Folder"), this);
    lblReportFolder->setObjectName(QStringLiteral("lblReportFolder"));
    txtReportFolder = new QLineEdit(this);
    txtReportFolder->setObjectName(QStringLiteral("txtReportFolder"));
    // The layout is fixed-size, so this minimum width of 56 average characters is what sets the
    // dialog's width.
    txtReportName->setMinimumWidth(txtReportName->fontMetrics().averageCharWidth() * 56);

    cmdOverwrite = new QPushButton(QStringLiteral("Overwrite"), this);
    cmdOverwrite->setObjectName(QStringLiteral("cmdOverwrite"));
    cmdAttach = new QPushButton(QStringLiteral("Attach"), this);
    cmdAttach->setObjectName(QStringLiteral("cmdAttach"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // With auto-default off, Enter presses only the button that UpdateButtons marks as default,
    // not whichever button has the focus.
    for (QPushButton* b : {cmdOverwrite, cmdAttach, cmdOK, CancelButton})
        b->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(txtReportName, 0, 1);
    grid->addWidget(lblReportFolder, 1, 0);
    grid->addWidget(txtReportFolder, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOverwrite);
    buttons->addWidget(cmdAttach);
    buttons->addWidget(cmdOK);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog follow its layout, so hiding OK or Overwrite and Attach
    // resizes it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each edit in either box re-evaluates the buttons, so typing a name that already exists swaps
    // OK for Overwrite and Attach at once.
    connect(txtReportName, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(txtReportFolder, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { Accept(ReportNameChoice::Ok); });
    connect(cmdAttach, &QPushButton::clicked, this, [this] { Accept(ReportNameChoice::Attach); });
    connect(cmdOverwrite, &QPushButton::clicked, this, [this] { cmdOverwrite_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

// The first argument is the folder box's disabled state; when `exists` is true Attach becomes the
// default, so Enter attaches instead of overwriting.
void ReportSettingsDialog::UpdateButtons() {
    const bool exists =
        ShowsOverwriteAttach(!txtReportFolder->isEnabled(), txtReportFolder->text(), txtReportName->text());
    cmdOK->setVisible(!exists);
    cmdOverwrite->setVisible(exists);
    cmdAttach->setVisible(exists);
    (exists ? cmdAttach : cmdOK)->setDefault(true);
}

bool ReportSettingsDialog::NameRefused() {
    const QString problem = ReportNameProblem(txtReportName->text());
    if (problem.isEmpty()) return false;
    // Said and left for the user to correct: a character dropped silently
    // would put the report somewhere else than the name says.
    m_messages.MsgBox(problem, kMsgExclamation, windowTitle());
    txtReportName->setFocus();
    txtReportName->selectAll();
    return true;
}

void ReportSettingsDialog::Accept(ReportNameChoice choice) {
    if (NameRefused()) return;
    m_choice = choice;
    accept();
}

void ReportSettingsDialog::cmdOverwrite_Click() {
    if (NameRefused()) return;
    // The path is built from the boxes as they are now, not from the values ShowEx was given.
    const QString path = ReportFilePath(txtReportFolder->text(), txtReportName->text());
    // The wait callback runs a local event loop for `ms` milliseconds, so the dialog keeps
    // handling events instead of blocking the thread.
    const bool removed = RemoveOldReport(path, [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    });
    if (!removed) {
        m_messages.MsgBox(QStringLiteral("Can not overwrite old report."), kMsgExclamation,
                          QStringLiteral("Error!"));
        // After a failed removal the buttons are checked against the disk again, and the dialog
        // stays open for another choice.
        UpdateButtons();
        return;
    }
    Accept(ReportNameChoice::Overwrite);
}

ReportNameChoice ReportSettingsDialog::ShowEx(bool nameOnly, QString& name, QString& folder) {
    txtReportName->setText(name);
    txtReportFolder->setText(folder);
    txtReportFolder->setEnabled(!nameOnly);
    lblReportFolder->setEnabled(!nameOnly);
    // Resetting here means a close box, Esc or Cancel, none of which calls Accept, is read as
    // Cancel.
    m_choice = ReportNameChoice::Cancel;
    UpdateButtons();
    PlaceDialog(this);
    // Any exit other than an accepted choice returns before the assignments below, so `name` and
    // `folder` keep the caller's values.
    if (exec() != QDialog::Accepted || m_choice == ReportNameChoice::Cancel) return ReportNameChoice::Cancel;
    name = txtReportName->text();
    folder = txtReportFolder->text();
    return m_choice;
}

ReportNameChoice WidgetReportNameDialog::ShowEx(bool nameOnly, QString& name, QString& folder) {
    // The dialog lives on the stack for this call only, so nothing typed carries over to the next
    // use.
    ReportSettingsDialog dialog(m_messages, m_parent);
    return dialog.ShowEx(nameOnly, name, folder);
}

}  // namespace tarvex::ui
