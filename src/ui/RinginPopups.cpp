/*
 * Opens, places and closes the popups of ringing calls and asks for the ring sound to stop when
 * the last one goes. popups_ holds them in order of opening, including those not shown yet. A
 * popup leaves the list when the user closes it, when its call stops ringing, or when it is
 * destroyed; the main window owns the popups as their parent.
 */
#include "ui/RinginPopups.h"

#include "app/LanguagePack.h"
#include "calls/CallOperations.h"
#include "settings/AppSettings.h"
#include "ui/RinginDlg.h"
#include "ui/RinginPlacement.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QScreen>

namespace {

constexpr int kNeutralStatusIcon = 160;

}  // namespace

RinginPopups::RinginPopups(AppSettings &settings, CallOperations &calls, const ContactLookup &contacts,
                           QWidget &mainWindow)
    : QObject(&mainWindow), settings_(settings), calls_(calls), contacts_(contacts), mainWindow_(mainWindow)
{
}

RinginDlg *RinginPopups::open(int callId)
{
    // The call may be over by the time the popup is asked for. The ring then stops only if no
    // other popup is still waiting.
    const auto info = calls_.isEngineRunning() ? calls_.callInfo(callId) : std::nullopt;
    if (!info) {
        if (popups_.isEmpty())
            emit ringSoundStopRequested();
        return nullptr;
    }
    const auto data = calls_.callData(callId);
    // Stands in for a call without data. It may be a local because the popup reads the data only
    // while it is constructed.
    const CallData none(callId);
    auto *popup =
        new RinginDlg(settings_, calls_, contacts_, callId, *info, data ? *data : none, &mainWindow_);
    // Placed before it joins the list, since place() takes the last entry as the popup to cascade
    // from.
    place(*popup);
    popups_.append(popup);
    connect(popup, &RinginDlg::declined, this, &RinginPopups::declined);
    connect(popup, &RinginDlg::closed, this, [this, popup] {
        emit statusChanged(QStringLiteral("-"), kNeutralStatusIcon);
        remove(popup);
    });
    // Popups that go with the main window leave without a word.
    connect(popup, &QObject::destroyed, this, [this, popup] { popups_.removeOne(popup); });

    // Depends on bringToFrontOnIncoming alone, not on silent, and is left out while one of the
    // program's windows is active.
    if (!settings_.bringToFrontOnIncoming && !QApplication::activeWindow())
        emit noticeRequested(Translate(QStringLiteral("Incoming Call")), popup->caller().name);
    present(*popup);
    return popup;
}

void RinginPopups::closeForCall(int callId)
{
    // Taken off the list here because endRinging() emits no closed signal; that also leaves the
    // status text untouched.
    if (RinginDlg *popup = find(callId)) {
        remove(popup);
        popup->endRinging();
    }
}

void RinginPopups::showAll()
{
    for (RinginDlg *popup : std::as_const(popups_))
        popup->showNormal();
}

RinginDlg *RinginPopups::find(int callId) const
{
    for (RinginDlg *popup : popups_) {
        if (popup->callId() == callId)
            return popup;
    }
    return nullptr;
}

void RinginPopups::place(RinginDlg &popup)
{
    RinginPlacement placement;
    placement.randomPosition = settings_.randomAnswerBox;
    if (!popups_.isEmpty())
        placement.newestPopup = popups_.last()->pos();
    placement.saved = QPoint(settings_.ringinX, settings_.ringinY);
    const QScreen *primary = QGuiApplication::primaryScreen();
    // The primary monitor goes first, as RinginPosition centres on entry 0; the loop then skips it
    // to avoid listing it twice.
    placement.workAreas << primary->availableGeometry();
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            placement.workAreas << screen->availableGeometry();
    }
    placement.virtualScreen = primary->virtualGeometry();
    // Positions are the frame's, which the platform tells once the native window exists.
    popup.adjustSize();
    // Asked for only to create the native window; the returned id is not needed.
    popup.winId();
    popup.move(RinginPosition(placement, popup.frameGeometry().size(), *QRandomGenerator::global()));
}

// Brings the program forward unless it should stay quiet; a quiet program
// shows the popup only beside its visible main window.
void RinginPopups::present(RinginDlg &popup)
{
    const bool bringForward = settings_.bringToFrontOnIncoming && !settings_.silent;
    if (bringForward && mainWindow_.isVisible()) {
        mainWindow_.setWindowState(mainWindow_.windowState() & ~Qt::WindowMinimized);
        mainWindow_.raise();
    }
    // The popup remains in popups_ unseen, and showAll() can bring it up later.
    if (!bringForward && !mainWindow_.isVisible())
        return;
    popup.show();
    if (bringForward) {
        popup.raise();
        popup.activateWindow();
    }
}

void RinginPopups::remove(RinginDlg *popup)
{
    // removeOne() fails for a popup already taken off, so the stop request goes out once, with the
    // last popup.
    if (popups_.removeOne(popup) && popups_.isEmpty())
        emit ringSoundStopRequested();
}
