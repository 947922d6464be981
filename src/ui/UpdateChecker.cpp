/*
 * Runs an update check from start to question: checkAtStart() decides by interval whether to send
 * a request, and evaluate() later judges the answer and may open a message box. Both share the
 * settings' time of the last check and the pointer to the open question.
 */
#include "ui/UpdateChecker.h"

#include "app/HttpRequest.h"
#include "app/LanguagePack.h"
#include "app/Product.h"
#include "app/UpdateCheck.h"
#include "settings/AppSettings.h"
#include "ui/OpenUrl.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>

UpdateChecker::UpdateChecker(AppSettings &settings, QWidget &window, const QString &website, const QString &version,
                             QObject *parent)
    : QObject(parent), settings_(settings), window_(window), website_(website), version_(version)
{
}

void UpdateChecker::checkAtStart()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!UpdateCheck::isDue(settings_.updatesInterval, settings_.checkUpdatesTime, now))
        return;
    StartHttpRequest(this, UpdateCheck::requestUrl(website_, version_),
                     [this](const HttpRequest &request) { evaluate(request); });
    // Stored as soon as the request is started, so a failed one also waits out the interval.
    settings_.checkUpdatesTime = int(now);
    settings_.save();
}

void UpdateChecker::evaluate(const HttpRequest &request)
{
    const std::optional<UpdateCheck::Offer> offer = UpdateCheck::newerOffer(request.status, request.body, version_);
    // One question at a time: with "always" a restart may bring the same answer again.
    if (offer && !question_) {
        QString text = Translate(QStringLiteral("Do you want to update now?"));
        if (!offer->notes.isEmpty())
            text += QStringLiteral("\n\n") + offer->notes;
        auto *box = new QMessageBox(QMessageBox::Question,
                                    QStringLiteral("%1 %2").arg(kProductName, Translate(QStringLiteral("Update Available"))),
                                    text, QMessageBox::Yes | QMessageBox::No, &window_);
        // The box deletes itself when closed; question_ is a QPointer and turns null with it,
        // which lets a later answer ask again.
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Copied for the handler, since the offer is gone by the time the user answers.
        const QString address = offer->downloadUrl;
        // The address begins with "http"; OpenUrl takes nothing but a web or mail address.
        connect(box, &QMessageBox::finished, this, [box, address] {
            if (box->standardButton(box->clickedButton()) == QMessageBox::Yes)
                OpenUrl(address);
        });
        question_ = box;
        // Returns at once, so answered() goes out while the question is still showing.
        box->open();
    }
    emit answered();
}
