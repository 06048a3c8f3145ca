#pragma once
// One disturbance in a window of its own, drawn by the painter of the
// report's disturbance pages: its text block and the PK, QP and limit
// traces around it. Opened from the window's disturbance list.
#include <QWidget>
#include <cstdint>

namespace tarvex {
class cMeasurementData;
}

namespace tarvex::ui {

class DisturbanceDetailWindow final : public QWidget {
public:
    explicit DisturbanceDetailWindow(cMeasurementData& measurement, QWidget* parent = nullptr);

    // Shows disturbance `index` (0-based) of channel 1..4; nothing for one
    // the channel does not hold.
    bool ShowDisturbance(int32_t channel, int32_t index);
    int32_t Channel() const { return m_channel; }
    int32_t Index() const { return m_index; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Esc closes the window, as it does a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    cMeasurementData& m_data;
    int32_t m_channel = 0;
    int32_t m_index = -1;
};

}  // namespace tarvex::ui
