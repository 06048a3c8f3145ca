#pragma once
// Small widgets of the report windows: the painted result table, a toggle
// button whose caption wraps, and text boxes that select their whole text
// when they get the focus.
#include <QPushButton>
#include <QWidget>

#include "reports/DetailedReport.h"

class QLineEdit;
class QPlainTextEdit;

namespace tarvex::ui {

// The result table of a detailed report, drawn by the page's painter.
class ResultTableView final : public QWidget {
public:
    explicit ResultTableView(QWidget* parent = nullptr);
    void SetReport(const cDetailedReport* report) {
        m_report = report;
        update();
    }
    void SetDrawEnabled(bool enabled) {
        m_enabled = enabled;
        update();
    }
    bool DrawEnabled() const { return m_enabled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const cDetailedReport* m_report = nullptr;
    bool m_enabled = true;
};

// A check box in button style. text() is the caption as the program names
// it; the button shows it with its blanks folded and wrapped onto lines.
class ToggleButton final : public QPushButton {
public:
    ToggleButton(const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// SelectAllText on focus: typing replaces a prompt text at once.
void SelectAllOnFocus(QLineEdit* box);
void SelectAllOnFocus(QPlainTextEdit* box);

// The light grey of the header text boxes.
void StyleHeaderBox(QWidget* box);

// A report window's frame: its name and caption, a fixed-size dialog with
// only the close box, on white like the paper it shows.
void SetUpReportDialog(QWidget* dialog, const QString& objectName, const QString& title);

}  // namespace tarvex::ui
