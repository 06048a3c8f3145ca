#pragma once
// The small drawing on the "Click Rate Settings" page that joins switching
// operations and factor f to the click rate they give: black while N is
// counted from switching operations, grey otherwise.
#include <QColor>
#include <QWidget>

namespace tarvex::ui {

class ConnectorDrawing final : public QWidget {
public:
    explicit ConnectorDrawing(QWidget* parent = nullptr);
    void SetColor(const QColor& color);
    QColor Color() const { return m_color; }
    // In this widget's coordinates: the vertical centres of the two inputs and
    // of the result, and where the arrow into the result ends.
    void SetAnchors(int firstInput, int secondInput, int result, int resultX);

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override { return {28, 60}; }

private:
    QColor m_color = QColor(0x80, 0x80, 0x80);
    int m_first = 10, m_second = 30, m_result = 50, m_resultX = 0;
};

}  // namespace tarvex::ui
