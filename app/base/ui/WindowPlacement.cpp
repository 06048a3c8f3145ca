#include "base/ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace tarvex::ui {

namespace {

// The stagger of a cascade: each window's title bar stays in view.
constexpr int kCascadeStep = 30;

QHash<QString, QRect>& Places() {
    static QHash<QString, QRect> places;
    return places;
}

// Keeps a window's frame under its key when it hides (closing hides first).
class PlaceKeeper final : public QObject {
public:
    PlaceKeeper(QWidget* window, const QString& key) : QObject(window), m_window(window), m_key(key) {
        setObjectName(QStringLiteral("windowPlaceKeeper"));
        window->installEventFilter(this);
    }
    void SetKey(const QString& key) { m_key = key; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Hide && !m_window->isMinimized())
            Places().insert(m_key, m_window->frameGeometry());
        return false;
    }

private:
    QWidget* m_window;
    QString m_key;
};

void Remember(QWidget* window, const QString& key) {
    const auto children = window->children();
    for (QObject* child : children) {
        if (auto* keeper = dynamic_cast<PlaceKeeper*>(child)) {
            keeper->SetKey(key);
            return;
        }
    }
    new PlaceKeeper(window, key);
}

// The main window a window belongs to: its parent's top level, else the
// shown main window of the program.
const QWidget* MainWindowOf(const QWidget* window) {
    if (const QWidget* parent = window->parentWidget()) return parent->window();
    const auto tops = QApplication::topLevelWidgets();
    for (const QWidget* top : tops) {
        if (top != window && top->isVisible() && top->inherits("QMainWindow")) return top;
    }
    return nullptr;
}

QMargins Margins(const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The frame around the window's contents: its own once it has one, else
// the main window's (the same window manager draws both).
QMargins FrameMargins(const QWidget* window) {
    if (window->testAttribute(Qt::WA_WState_Created) && window->isVisible()) return Margins(window);
    if (const QWidget* main = MainWindowOf(window); main != nullptr && main->isVisible())
        return Margins(main);
    return {};
}

// The part of the main window other windows keep clear of, in screen coordinates.
QRect KeepClear(const QWidget* window) {
    const QWidget* main = MainWindowOf(window);
    if (main == nullptr || !main->isVisible()) return {};
    const auto children = main->findChildren<QWidget*>();
    for (const QWidget* w : children) {
        if (w->property(kKeepClearProperty).toBool() && w->isVisible())
            return {w->mapToGlobal(QPoint(0, 0)), w->size()};
    }
    return {};
}

// A window's size before it was ever shown is its layout's.
void SettleSize(QWidget* window) {
    if (window->isVisible()) return;
    if (QLayout* layout = window->layout()) layout->activate();
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
}

// Puts the window's frame at `frame`: its contents get the frame's size less
// the margins, within their minimum; a window that cannot shrink enough
// starts at the area's top left.
void Apply(QWidget* window, const QRect& frame, const QMargins& m, const QRect& area) {
    const QSize inner = frame.size().shrunkBy(m);
    if (inner != window->size()) window->resize(inner);
    const QRect placed = FitInside(QRect(frame.topLeft(), window->size().grownBy(m)), area);
    window->move(placed.topLeft());
}

QString KeyOf(const QWidget* window, const QString& key, const QString& suffix) {
    if (!key.isEmpty()) return key;
    const QString name = window->objectName().isEmpty()
                             ? QString::fromLatin1(window->metaObject()->className())
                             : window->objectName();
    return name + suffix;
}

}  // namespace

QRect FitInside(QRect frame, const QRect& area) {
    if (area.isEmpty()) return frame;
    frame.setSize(frame.size().boundedTo(area.size()));
    const int x = std::clamp(frame.x(), area.left(), area.right() + 1 - frame.width());
    const int y = std::clamp(frame.y(), area.top(), area.bottom() + 1 - frame.height());
    frame.moveTopLeft({x, y});
    return frame;
}

QRect CascadeInside(QSize size, const QRect& area, const QRect& keepClear, int index) {
    size = size.boundedTo(area.size());
    QRect part = area;
    const QRect keep = keepClear & area;
    if (!keep.isEmpty()) {
        const QRect sides[] = {
            QRect(area.topLeft(), QPoint(keep.left() - 1, area.bottom())),
            QRect(QPoint(keep.right() + 1, area.top()), area.bottomRight()),
            QRect(area.topLeft(), QPoint(area.right(), keep.top() - 1)),
            QRect(QPoint(area.left(), keep.bottom() + 1), area.bottomRight()),
        };
        qint64 best = -1;
        for (const QRect& side : sides) {
            const qint64 room = static_cast<qint64>(side.width()) * side.height();
            if (side.width() >= size.width() && side.height() >= size.height() && room > best) {
                best = room;
                part = side;
            }
        }
    }
    // A step down and right each; along one side only once the other has no
    // room left; from the corner again past the last place.
    const int roomX = std::max(0, part.width() - size.width());
    const int roomY = std::max(0, part.height() - size.height());
    const int places = std::max(roomX, roomY) / kCascadeStep + 1;
    const int step = (std::max(0, index) % places) * kCascadeStep;
    return {part.topLeft() + QPoint(std::min(step, roomX), std::min(step, roomY)), size};
}

QRect WindowArea(const QWidget* window) {
    const QScreen* screen = nullptr;
    if (const QWidget* main = window ? MainWindowOf(window) : nullptr) screen = main->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void PlaceWindow(QWidget* window, int index, const QString& key) {
    if (window == nullptr || !window->isWindow()) return;
    const QRect area = WindowArea(window);
    if (area.isEmpty()) return;
    const QString k = KeyOf(window, key, QLatin1Char('#') + QString::number(index));
    Remember(window, k);
    SettleSize(window);
    const QMargins m = FrameMargins(window);
    QRect frame;
    if (window->isVisible())
        frame = window->frameGeometry();
    else if (const auto it = Places().constFind(k); it != Places().cend())
        frame = *it;
    else
        frame = CascadeInside(window->size().grownBy(m), area, KeepClear(window), index);
    Apply(window, FitInside(frame, area), m, area);
}

void PlaceDialog(QWidget* dialog, const QString& key) {
    if (dialog == nullptr || !dialog->isWindow()) return;
    const QRect area = WindowArea(dialog);
    if (area.isEmpty()) return;
    const QString k = KeyOf(dialog, key, QString());
    Remember(dialog, k);
    SettleSize(dialog);
    const QMargins m = FrameMargins(dialog);
    QRect frame(QPoint(), dialog->size().grownBy(m));
    if (dialog->isVisible()) {
        frame = dialog->frameGeometry();
    } else if (const auto it = Places().constFind(k); it != Places().cend()) {
        frame = *it;
    } else {
        const QWidget* main = MainWindowOf(dialog);
        frame.moveCenter(main != nullptr && main->isVisible() ? main->frameGeometry().center()
                                                              : area.center());
    }
    Apply(dialog, FitInside(frame, area), m, area);
}

void ForgetWindowPlaces() {
    Places().clear();
}

}  // namespace tarvex::ui
