/*
 * Builds the wait window's named label, progress bar and Abort button, then exposes them through
 * IWaitWindow. Show resets progress and the abort flag, sizes the dialog and centres it over the
 * visible parent or the active window, kept inside the screen area. A long step then calls
 * SetProgress and ProcessEvents, and reads AbortRequested, which turns true once a click on Abort
 * is handled during ProcessEvents.
 */
#include "base/ui/WaitWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "base/ui/WindowPlacement.h"

namespace tarvex::ui {

WaitWindow::WaitWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("WaitWindow"));
    setWindowTitle(QStringLiteral("Tarvex"));
    setWindowModality(Qt::ApplicationModal);
    Message = new QLabel(QStringLiteral("Calculating Click Rate"), this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setAlignment(Qt::AlignCenter);
    ProgressInfo = new QProgressBar(this);
    ProgressInfo->setObjectName(QStringLiteral("ProgressInfo"));
    ProgressInfo->setRange(0, 100);
    ProgressInfo->setValue(0);
    AbortButton = new QPushButton(QStringLiteral("Abort"), this);
    AbortButton->setObjectName(QStringLiteral("AbortButton"));
    // Enter pressed in the dialog does not count as a click on Abort.
    AbortButton->setAutoDefault(false);
    connect(AbortButton, &QPushButton::clicked, this, [this] { blnAbortAction = true; });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AbortButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Message);
    layout->addWidget(ProgressInfo);
    layout->addLayout(buttons);
    // Room for about 48 characters of message.
    setMinimumWidth(Message->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
}

void WaitWindow::Show(const QString& message) {
    SetMessage(message);
    ProgressInfo->setValue(0);
    // An abort from an earlier step is not carried into this one.
    blnAbortAction = false;
    // Sized before centring, because centring uses the frame size.
    adjustSize();
    const QWidget* over =
        parentWidget() && parentWidget()->isVisible() ? parentWidget() : QApplication::activeWindow();
    // If the only active window is this one, the screen's available area is used instead.
    if (over == this) over = nullptr;
    const QRect area = over ? over->frameGeometry() : screen()->availableGeometry();
    QRect frame(QPoint(), frameGeometry().size());
    frame.moveCenter(area.center());
    move(FitInside(frame, WindowArea(this)).topLeft());
    show();
    raise();
    activateWindow();
}

void WaitWindow::SetMessage(const QString& message) {
    Message->setText(message);
}

void WaitWindow::SetProgress(int32_t percent) {
    // Out-of-range values are pinned, e.g. 130 shows as 100 and -5 as 0.
    ProgressInfo->setValue(std::clamp(percent, 0, 100));
}

void WaitWindow::ProcessEvents() {
    QApplication::processEvents();
}

void WaitWindow::Hide() {
    hide();
}

}  // namespace tarvex::ui
