#include "ui/IdleMonitor.h"

#include <QCoreApplication>
#include <QEvent>

IdleMonitor::IdleMonitor(QObject *parent) : QObject(parent)
{
    clock_.start();
    QCoreApplication::instance()->installEventFilter(this);
}

qint64 IdleMonitor::lastInputTime() const
{
    return lastInput_;
}

bool IdleMonitor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        lastInput_ = clock_.elapsed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
