// The smallest Qt Widgets program that shows a window: the yardstick for the
// phone's own start to first paint. Prints "painted" at its first paint and
// ends. Started by bench/peers.

#include <QApplication>
#include <QLabel>

#include <cstdio>

namespace {

class Window : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (painted_)
            return;
        painted_ = true;
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Window window(QStringLiteral("Hello"));
    window.resize(300, 500);
    window.show();
    return app.exec();
}
