#include "ui/FramePlacement.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr int kFrameChecks = 50;
constexpr int kFrameCheckMs = 20;

// The frame's margins as the window system knows them now. The widget's own
// copy (frameGeometry()) is refreshed only when the window moves, so one read
// while the window manager was still framing the window stays wrong.
QMargins frameMargins(const QWidget *window)
{
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

// While the window manager frames the window, the margins can read negative
// for a moment: the frame window exists but has no size yet.
bool isBeingFramed(const QMargins &margins)
{
    return margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0;
}

// Places the window again when it is shown, where some platforms know the
// frame already, and otherwise once the native window is first exposed and
// its frame reads true.
class PlaceWhenFramed : public QObject
{
public:
    PlaceWhenFramed(QWidget *window, std::function<QPoint(QSize)> framePosition)
        : QObject(window), window_(window), framePosition_(std::move(framePosition))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window_ && event->type() == QEvent::Show) {
            window_->removeEventFilter(this);
            const QMargins margins = frameMargins(window_);
            if (!window_->windowHandle() || (!margins.isNull() && !isBeingFramed(margins))) {
                place();
                deleteLater();
            } else {
                window_->windowHandle()->installEventFilter(this);
            }
        } else if (event->type() == QEvent::Expose && watched == window_->windowHandle()) {
            watched->removeEventFilter(this);
            placeOnceFramed(kFrameChecks);
        }
        return false;
    }

private:
    void placeOnceFramed(int checksLeft)
    {
        if (isBeingFramed(frameMargins(window_)) && checksLeft > 0) {
            QTimer::singleShot(kFrameCheckMs, this, [this, checksLeft] { placeOnceFramed(checksLeft - 1); });
            return;
        }
        place();
        deleteLater();
    }

    void place()
    {
        // Margins that never read true count as none.
        const QMargins read = frameMargins(window_);
        const QMargins margins(qMax(read.left(), 0), qMax(read.top(), 0), qMax(read.right(), 0), qMax(read.bottom(), 0));
        const QPoint wanted = framePosition_(window_->size().grownBy(margins));
        // Placed by the inside: the widget's frame-inclusive move would use its stale copy.
        const QRect inside(wanted + QPoint(margins.left(), margins.top()), window_->size());
        if (window_->geometry() != inside)
            window_->setGeometry(inside);
    }

    QPointer<QWidget> window_;
    std::function<QPoint(QSize)> framePosition_;
};

}  // namespace

void placeByFrame(QWidget *window, std::function<QPoint(QSize frameSize)> framePosition)
{
    window->move(framePosition(window->frameGeometry().size()));
    if (window->frameGeometry() == window->geometry())
        window->installEventFilter(new PlaceWhenFramed(window, std::move(framePosition)));
}
