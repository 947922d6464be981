#include "ui/FramePlacement.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Places the window again when it is shown, where some platforms know the
// frame already, and otherwise once the native window is first exposed.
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
            place();
            if (window_->frameGeometry() != window_->geometry() || !window_->windowHandle())
                deleteLater();
            else
                window_->windowHandle()->installEventFilter(this);
        } else if (event->type() == QEvent::Expose && watched == window_->windowHandle()) {
            watched->removeEventFilter(this);
            place();
            deleteLater();
        }
        return false;
    }

private:
    void place()
    {
        const QPoint wanted = framePosition_(window_->frameGeometry().size());
        if (window_->pos() != wanted)
            window_->move(wanted);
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
