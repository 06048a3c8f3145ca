/*
 * A modal dialog asks whether the click rate measured at 500 kHz should be used, taking the rate
 * in a text field. "Yes" runs the typed text through RefuseManualClickRate. A refusal is shown in
 * the hidden italic warning and the dialog stays open; otherwise the rate goes to
 * SettingsPages::TakeManualClickRate and the dialog is accepted. "No" rejects without touching the
 * settings pages. The dialog's size is fixed to its layout, so it grows when the warning appears.
 */
#include "run/ui/UseManualDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Numbers.h"
#include "settings/EntryRules.h"
#include "settings/ui/SettingsPages.h"

namespace tarvex::ui {

UseManualDialog::UseManualDialog(SettingsPages& pages, QWidget* parent) : QDialog(parent), m_pages(pages) {
    setObjectName(QStringLiteral("frmUseManual"));
    setWindowTitle(QStringLiteral("Warning"));
    setModal(true);
    QFont f = font();
    // The larger font is set on the dialog, so the labels, field and buttons created with it as
    // parent inherit it.
    f.setPointSizeF(14.25);
    setFont(f);

    auto* prompt = new QLabel(
        QStringLiteral("Do you want to use the click rate at 500 kHz to be used for this test? "), this);
    prompt->setWordWrap(true);
    prompt->setMinimumWidth(420);
    auto* n = new QLabel(QStringLiteral("N ="), this);
    txtCR500 = new QLineEdit(QStringLiteral("0"), this);
    txtCR500->setObjectName(QStringLiteral("txtCR500"));
    txtCR500->setAlignment(Qt::AlignCenter);
    txtCR500->setMaximumWidth(120);
    lblWarning = new QLabel(QStringLiteral("Please select a value < 30"), this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setAlignment(Qt::AlignHCenter);
    QFont italic = lblWarning->font();
    italic.setItalic(true);
    lblWarning->setFont(italic);
    lblWarning->setVisible(false);
    cmdOK[0] = new QPushButton(QStringLiteral("Yes"), this);
    cmdOK[1] = new QPushButton(QStringLiteral("No"), this);
    cmdOK[0]->setObjectName(QStringLiteral("cmdOK_0"));
    cmdOK[1]->setObjectName(QStringLiteral("cmdOK_1"));
    // As the default button, "Yes" is pressed by Enter, so typing a rate and pressing Enter runs
    // the check.
    cmdOK[0]->setDefault(true);
    connect(cmdOK[0], &QPushButton::clicked, this, [this] { Yes(); });
    connect(cmdOK[1], &QPushButton::clicked, this, [this] { reject(); });

    auto* entry = new QHBoxLayout;
    entry->addStretch();
    entry->addWidget(n);
    entry->addWidget(txtCR500);
    entry->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK[0]);
    buttons->addWidget(cmdOK[1]);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(12);
    layout->addWidget(prompt);
    layout->addLayout(entry);
    layout->addWidget(lblWarning, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    // Fixed to what the layout needs, the warning included once it shows.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString UseManualDialog::TypedRate() const {
    return txtCR500->text();
}

void UseManualDialog::Yes() {
    const QString typed = txtCR500->text();
    if (const std::optional<QString> refusal = RefuseManualClickRate(typed)) {
        // CRLF line breaks in the refusal text become single newlines before the text is shown in
        // the label.
        lblWarning->setText(QString(*refusal).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        lblWarning->setVisible(true);
        return;
    }
    // Reached only after the check has passed; a text that still fails to parse is taken as 0. The
    // number is then formatted by FormatShortest before it reaches the settings pages.
    m_pages.TakeManualClickRate(FormatShortest(ToDoubleStrict(typed).value_or(0)));
    accept();
}

}  // namespace tarvex::ui
