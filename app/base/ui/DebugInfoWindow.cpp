/*
 * Shows the text of a DebugLog in a read-only, unwrapped, fixed-width text box. It refreshes when
 * the log notifies its observer while the window is visible, and once each time the window is
 * shown. The constructor registers that observer, which captures this, and the destructor replaces
 * it with an empty one so that no callback is left pointing at a destroyed window.
 */
#include "base/ui/DebugInfoWindow.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/DebugLog.h"

namespace tarvex::ui {

DebugInfoWindow::DebugInfoWindow(DebugLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_log(log) {
    setObjectName(QStringLiteral("DebugOutput"));
    setWindowTitle(QStringLiteral("Debug Info"));
    txtDebugInfo_ = new QPlainTextEdit(this);
    txtDebugInfo_->setObjectName(QStringLiteral("txtDebugInfo_"));
    txtDebugInfo_->setReadOnly(true);
    txtDebugInfo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDebugInfo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDebugInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(9.75);
    txtDebugInfo_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtDebugInfo_);
    resize(640, 360);
    // Changes arriving while the window is hidden are not drawn; showEvent catches up instead.
    m_log.SetObserver([this] {
        if (isVisible()) Refresh();
    });
}

void DebugInfoWindow::showEvent(QShowEvent* event) {
    // Refreshing before the base showEvent means the window appears with current text.
    Refresh();
    QWidget::showEvent(event);
}

DebugInfoWindow::~DebugInfoWindow() {
    m_log.SetObserver({});
}

void DebugInfoWindow::Refresh() {
    // Line ends are normalised to LF before the text is set.
    txtDebugInfo_->setPlainText(QString(m_log.Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The caret at the end: the newest line in view.
    txtDebugInfo_->moveCursor(QTextCursor::End);
    // Moving the caret alone may not scroll fully, so the scroll bar is set to its maximum after
    // it.
    txtDebugInfo_->verticalScrollBar()->setValue(txtDebugInfo_->verticalScrollBar()->maximum());
}

}  // namespace tarvex::ui
