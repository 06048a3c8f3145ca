#pragma once
// Message boxes and file dialogs of the desktop program.
#include <QPointer>
#include <QWidget>

#include "base/UserInterface.h"

namespace tarvex::ui {

class WidgetMessages final : public IMessages {
public:
    // Dialogs are centred over `parent` (the active window when none is set).
    void SetParent(QWidget* parent) { m_parent = parent; }
    int32_t MsgBox(const QString& text, int32_t style, const QString& title) override;
    std::optional<QString> GetOpenFileName(const QString& title, const QString& filter,
                                           const QString& initialPath) override;
    std::optional<QString> GetSaveFileName(const QString& title, const QString& filter,
                                           const QString& initialPath) override;
    int32_t AskFileSettings(const QString& text) override;

private:
    QWidget* Parent() const;
    QPointer<QWidget> m_parent;
};

// "Textfiles (*.txt)|*.txt" -> "Textfiles (*.txt)": the description and
// pattern pairs of a filter become the file dialog's name filters.
QString QtFileFilter(const QString& filter);

}  // namespace tarvex::ui
