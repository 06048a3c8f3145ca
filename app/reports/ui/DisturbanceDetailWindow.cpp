/*
 * Shows one disturbance of a channel's result in its own window, scaled to fit. It uses the
 * painter of the disturbance report pages. ShowDisturbance checks and stores the channel and
 * index, then sets the title. paintEvent looks the buffer up again on every paint and leaves the
 * window white when it is gone. The measurement data is held by reference, so it must outlive the
 * window.
 */
#include "reports/ui/DisturbanceDetailWindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "data/MeasurementData.h"
#include "reports/DisturbancePages.h"

namespace tarvex::ui {

DisturbanceDetailWindow::DisturbanceDetailWindow(cMeasurementData& measurement, QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(measurement) {
    setObjectName(QStringLiteral("DisturbanceDetailWindow"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QRectF area = DisturbanceArea();
    // Never smaller than the page's text is readable at.
    setMinimumSize(static_cast<int>(area.width() / 20), static_cast<int>(area.height() / 20));
}

QSize DisturbanceDetailWindow::sizeHint() const {
    const QRectF area = DisturbanceArea();
    return {static_cast<int>(area.width() / 13), static_cast<int>(area.height() / 13)};
}

bool DisturbanceDetailWindow::ShowDisturbance(int32_t channel, int32_t index) {
    const cResultBuffer* buffer =
        channel >= 1 && channel <= 4 ? m_data.g_ResultBuffer[static_cast<size_t>(channel)].get() : nullptr;
    // On a bad channel or an index outside the buffer's disturbance count, the shown disturbance
    // and the title stay as they were.
    if (buffer == nullptr || index < 0 || index >= buffer->intClickPosCnt()) return false;
    m_channel = channel;
    m_index = index;
    const cMeasSettings& s = m_data.g_MeasSettings;
    const QString frequency =
        channel <= s.ChannelCount() ? s.GetChannelMeasSetting(channel).Frequency_String() : QString();
    setWindowTitle(QStringLiteral("Disturbance %1 of %2 - Channel %3, %4")
                       .arg(index + 1)
                       .arg(buffer->intClickPosCnt())
                       .arg(channel)
                       .arg(frequency));
    update();
    return true;
}

void DisturbanceDetailWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    cResultBuffer* buffer = m_channel >= 1 && m_channel <= 4
                                ? m_data.g_ResultBuffer[static_cast<size_t>(m_channel)].get()
                                : nullptr;
    if (buffer == nullptr) return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The page's twips scaled to fit, centred.
    const QRectF area = DisturbanceArea();
    // The smaller factor keeps the aspect ratio. A window of 800×600 over an area of 16000×12000
    // twips gives 0.05 both ways.
    const double scale = std::min(width() / area.width(), height() / area.height());
    p.translate((width() - area.width() * scale) / 2, (height() - area.height() * scale) / 2);
    p.scale(scale, scale);
    // Moves the area's top-left to the origin so the painter's twips coordinates land inside the
    // window.
    p.translate(-area.topLeft());
    DisturbancePagesInput in = DisturbanceInput(m_data, m_channel);
    // The input is built as for the channel's pages; only timePerDivision is switched off for this
    // window.
    in.timePerDivision = false;
    PaintDisturbance(p, *buffer, in, m_index);
}

void DisturbanceDetailWindow::keyPressEvent(QKeyEvent* event) {
    // Only Esc with no modifier closes; every other key goes to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tarvex::ui
