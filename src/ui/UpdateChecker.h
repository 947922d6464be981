#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

struct AppSettings;
struct HttpRequest;
class QWidget;

// Asks the maker's web server, at most once per configured interval, whether
// a newer version exists, and offers to open its download page.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // website: scheme and host of the update server; version: the running one.
    UpdateChecker(AppSettings &settings, QWidget &window, const QString &website, const QString &version,
                  QObject *parent = nullptr);

    // At each engine start: a request when the interval has passed; the time
    // of the check is saved at once, whatever the answer.
    void checkAtStart();

    // The question while it is shown.
    QMessageBox *question() const { return question_; }

signals:
    // An answer was evaluated (whether or not it brought a question).
    void answered();

private:
    void evaluate(const HttpRequest &request);

    AppSettings &settings_;
    QWidget &window_;
    QString website_;
    QString version_;
    QPointer<QMessageBox> question_;
};
