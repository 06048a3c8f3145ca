/*
 * Maps the program's message-box style bits and results onto QMessageBox, turns '|'-separated
 * filters into Qt name filters, and shows file dialogs. Every dialog is parented to the set window
 * while it is visible, else to the active window. MsgBox and AskFileSettings return kResult codes;
 * the file dialogs return nullopt when nothing is chosen.
 */
#include "base/ui/WidgetMessages.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace tarvex::ui {

namespace {

QMessageBox::Icon IconOf(int32_t style) {
    // Bits 0x70 select the icon; any value not listed gives no icon.
    switch (style & 0x70) {
        case kMsgCritical:
            return QMessageBox::Critical;
        case kMsgQuestion:
            return QMessageBox::Question;
        case kMsgExclamation:
            return QMessageBox::Warning;
        case kMsgInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOf(int32_t style) {
    // The low three bits select the buttons; any other value, 0 included, gives OK alone.
    switch (style & 7) {
        case kMsgOkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case kMsgYesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case kMsgYesNo:
            return QMessageBox::Yes | QMessageBox::No;
        default:
            return QMessageBox::Ok;
    }
}

// Any button not listed, Ok included, counts as kResultOk.
int32_t ResultOf(int button) {
    switch (button) {
        case QMessageBox::Cancel:
            return kResultCancel;
        case QMessageBox::Yes:
            return kResultYes;
        case QMessageBox::No:
            return kResultNo;
        default:
            return kResultOk;
    }
}

}  // namespace

QString QtFileFilter(const QString& filter) {
    // "Text (*.txt)|*.txt|All (*.*)|*.*" splits into four parts; the descriptions at 0 and 2
    // become "Text (*.txt);;All (*.*)". A trailing unpaired part is dropped.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList names;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        names << parts[i];
    // A filter with no '|' pair is passed through unchanged.
    if (names.isEmpty()) return filter;
    return names.join(QStringLiteral(";;"));
}

QWidget* WidgetMessages::Parent() const {
    // m_parent is a QPointer, so a deleted parent reads as null here and the active window is
    // used.
    if (m_parent && m_parent->isVisible()) return m_parent;
    return QApplication::activeWindow();
}

int32_t WidgetMessages::MsgBox(const QString& text, int32_t style, const QString& title) {
    // CR LF line ends become LF before display.
    QMessageBox box(IconOf(style), title, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    ButtonsOf(style), Parent());
    return ResultOf(box.exec());
}

int32_t WidgetMessages::AskFileSettings(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Load measurement"),
                    QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    QMessageBox::NoButton, Parent());
    // Custom labels with Yes and No roles, so the result is read from the clicked button rather
    // than from exec().
    QPushButton* take = box.addButton(QStringLiteral("Take the file's"), QMessageBox::YesRole);
    QPushButton* keep = box.addButton(QStringLiteral("Keep the channel's"), QMessageBox::NoRole);
    box.addButton(QMessageBox::Cancel);
    // Enter takes the file's settings.
    box.setDefaultButton(take);
    box.exec();
    // Escape, Cancel or closing the box leave neither button clicked and fall through to
    // kResultCancel.
    if (box.clickedButton() == take) return kResultYes;
    if (box.clickedButton() == keep) return kResultNo;
    return kResultCancel;
}

std::optional<QString> WidgetMessages::GetOpenFileName(const QString& title, const QString& filter,
                                                       const QString& initialPath) {
    const QString path = QFileDialog::getOpenFileName(Parent(), title, initialPath, QtFileFilter(filter));
    // An empty path means the user cancelled.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> WidgetMessages::GetSaveFileName(const QString& title, const QString& filter,
                                                       const QString& initialPath) {
    QFileDialog dialog(Parent(), title, initialPath, QtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The program asks about overwriting itself, in its own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without extension gets the filter's ("*.txt" -> ".txt").
    const QStringList parts = filter.split(QLatin1Char('|'));
    // The second part is the first pattern; "*.txt" gives the suffix "txt".
    if (parts.size() >= 2 && parts[1].startsWith(QStringLiteral("*.")))
        dialog.setDefaultSuffix(parts[1].mid(2));
    // Rejected, or accepted with no file, reads as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

}  // namespace tarvex::ui
