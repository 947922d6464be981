#pragma once

#include <QElapsedTimer>
#include <QObject>

// When the user last gave input, for the automatic away state. Counts the
// program's own keyboard and mouse input.
class IdleMonitor : public QObject {
    Q_OBJECT
public:
    explicit IdleMonitor(QObject *parent = nullptr);

    // Milliseconds on a monotonic clock; only changes between calls matter.
    qint64 lastInputTime() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QElapsedTimer clock_;
    qint64 lastInput_ = 0;
};
