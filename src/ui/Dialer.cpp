/*
 * Builds the dialling page and turns its buttons, keypad and the keyboard into calls, DTMF digits
 * and edits of the number box. Keys arrive through an application-wide event filter and end in the
 * same methods as clicks. The box's text, the call mode and the number of active calls feed
 * updateCallButtons(), which computes buttons_ and shows or hides the widgets to match. Hold,
 * transfer, conference and recording states come in through setCallControls(), and callControls_
 * keeps the last of them for rebuilt toggles. A call started from the box goes into the history,
 * which is saved at once.
 */
#include "ui/Dialer.h"

#include "app/LanguagePack.h"
#include "calls/CallOperations.h"
#include "settings/AppSettings.h"
#include "ui/CButtonDialer.h"
#include "ui/CIconButton.h"
#include "ui/DialerKeys.h"
#include "ui/DialerLogo.h"
#include "ui/IconCache.h"
#include "ui/StatusToggles.h"
#include "ui/VolumeControls.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Font heights at 96 dpi.
constexpr int kNumberBoxFont = 28;
constexpr int kKeypadFont = 22;
constexpr int kCallFont = 16;
constexpr int kIconSize = 24;
// The logo sits this many vertical dialog units above the page's bottom edge.
constexpr int kLogoBottomUnits = 4;

enum Icon : int {
    HoldIcon = 163,
    HeldIcon = 213,
    TransferIcon = 196,
    VoicemailIcon = 207,
    VoicemailWaitingIcon = 204,
};

// Keypad rows as the telephone shows them; the first key of the last row is
// Redial, or Backspace in its place.
const QStringList kKeypadRows[] = {
    {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
    {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")},
    {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")},
    {QStringLiteral("*"), QStringLiteral("0"), QStringLiteral("#")},
};
const int kColumnStretch[] = {33, 34, 33};
constexpr int kKeypadRowStretch = 17;
// Five keypad rows of 17 and this one make 100, so the call row gets 15 percent of the stretch.
constexpr int kCallRowStretch = 15;
constexpr int kCallStretch = 100;
// Hold, End Call and Transfer weigh 14 + 72 + 14 = 100, as much as Call alone. Hidden buttons take
// no room, so either set fills the row when shown by itself.
constexpr int kHoldStretch = 14;
constexpr int kEndCallStretch = 72;

}  // namespace

Dialer::Dialer(AppSettings &settings, CallOperations &calls, QWidget *parent)
    : QWidget(parent), settings_(settings), calls_(calls)
{
    if (const LanguagePack *pack = LanguagePack::installed(); pack && pack->isRightToLeft())
        setLayoutDirection(Qt::RightToLeft);
    buildLayout();
    loadHistory();

    rebuildStatusToggles();
    updateCallButtons();
    // Keys reach the page before the focused control.
    qApp->installEventFilter(this);
}

// Font sizes are given for 96 dpi and scaled: 16 pixels become 24 at 144 dpi. A size of 0 keeps
// the page's font, as for the buttons that only show an icon.
QPushButton *Dialer::makeButton(const QString &name, const QString &caption, int fontPixels)
{
    auto *button = new QPushButton(Translate(caption), this);
    button->setObjectName(name);
    if (fontPixels) {
        QFont captionFont = font();
        captionFont.setPixelSize(qRound(fontPixels * logicalDpiY() / 96.0));
        button->setFont(captionFont);
    }
    // The size hint is ignored so that the layout's stretch factors share out the space; the
    // minimum height keeps the caption from being cut.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    button->setMinimumHeight(button->fontMetrics().height() + 8);
    return button;
}

// The caption is not translated because it also identifies the key: keypadClicked() chooses the
// command by it and pressKeypad() searches keys_ for it.
CButtonDialer *Dialer::makeKey(const QString &caption, const QString &tooltip)
{
    auto *key = new CButtonDialer(caption, this);
    QFont captionFont = key->font();
    captionFont.setPixelSize(qRound(kKeypadFont * logicalDpiY() / 96.0));
    key->setFont(captionFont);
    key->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    key->setMinimumHeight(key->fontMetrics().height() + 6);
    if (!tooltip.isEmpty())
        key->setToolTip(Translate(tooltip));
    connect(key, &QAbstractButton::clicked, this, [this, caption] { keypadClicked(caption); });
    keys_.push_back(key);
    return key;
}

void Dialer::buildLayout()
{
    numberBox_ = new QComboBox(this);
    numberBox_->setObjectName(QStringLiteral("numberBox"));
    numberBox_->setEditable(true);
    numberBox_->setInsertPolicy(QComboBox::NoInsert);
    numberBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QFont boxFont = font();
    boxFont.setPixelSize(qRound(kNumberBoxFont * logicalDpiY() / 96.0));
    numberBox_->setFont(boxFont);
    connect(numberBox_, &QComboBox::editTextChanged, this, &Dialer::updateCallButtons);
    connect(numberBox_, &QComboBox::activated, this, &Dialer::updateCallButtons);
    send_ = new QPushButton(Translate(QStringLiteral("Send")), this);
    send_->setObjectName(QStringLiteral("send"));
    send_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(send_, &QAbstractButton::clicked, this, &Dialer::send);
    auto *boxRow = new QHBoxLayout;
    boxRow->addWidget(numberBox_, 1);
    boxRow->addWidget(send_);

    auto *keypad = new QGridLayout;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            keypad->addWidget(makeKey(kKeypadRows[row][column]), row, column);
    redial_ = makeKey(QStringLiteral("R"), QStringLiteral("Redial"));
    redial_->setObjectName(QStringLiteral("redial"));
    backspace_ = makeKey(QStringLiteral("<"), QStringLiteral("Backspace"));
    backspace_->setObjectName(QStringLiteral("backspace"));
    // Redial and Backspace share one grid cell; applyCallButtons() shows exactly one of them.
    keypad->addWidget(redial_, 4, 0);
    keypad->addWidget(backspace_, 4, 0);
    keypad->addWidget(makeKey(QStringLiteral("+")), 4, 1);
    CButtonDialer *clear = makeKey(QStringLiteral("C"), QStringLiteral("Clear"));
    keypad->addWidget(clear, 4, 2);
    for (int row = 0; row < 5; ++row)
        keypad->setRowStretch(row, kKeypadRowStretch);
    for (int column = 0; column < 3; ++column)
        keypad->setColumnStretch(column, kColumnStretch[column]);

    call_ = makeButton(QStringLiteral("call"), QStringLiteral("Call"), kCallFont);
    call_->setDefault(true);
    connect(call_, &QAbstractButton::clicked, this, &Dialer::call);
    endCall_ = makeButton(QStringLiteral("endCall"), QStringLiteral("End Call"), kCallFont);
    connect(endCall_, &QAbstractButton::clicked, this, &Dialer::endCall);
    hold_ = makeButton(QStringLiteral("hold"), QString(), 0);
    hold_->setToolTip(Translate(QStringLiteral("Hold")));
    hold_->setCheckable(true);
    hold_->setIcon(IconResources::icon(HoldIcon));
    connect(hold_, &QAbstractButton::clicked, this, &Dialer::toggleHold);
    transfer_ = makeButton(QStringLiteral("transfer"), QString(), 0);
    transfer_->setToolTip(Translate(QStringLiteral("Call Transfer")));
    transfer_->setIcon(IconResources::icon(TransferIcon));
    connect(transfer_, &QAbstractButton::clicked, this, &Dialer::transferRequested);
    for (QPushButton *button : {hold_, transfer_}) {
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setEnabled(false);
    }
    auto *callRow = new QHBoxLayout;
    callRow->addWidget(hold_, kHoldStretch);
    callRow->addWidget(call_, kCallStretch);
    callRow->addWidget(endCall_, kEndCallStretch);
    callRow->addWidget(transfer_, kHoldStretch);
    keypad->addLayout(callRow, 5, 0, 1, 3);
    keypad->setRowStretch(5, kCallRowStretch);

    volume_ = new VolumeControls(settings_, calls_, this);
    connect(volume_, &VolumeControls::settingsChanged, this, &Dialer::settingsChanged);
    connect(volume_, &VolumeControls::microphoneMuteChanged, this, &Dialer::microphoneMuteChanged);

    // The logo is placed by placeLogo(), centred on the page, not by the layout.
    logo_ = new DialerLogo(this);
    logo_->setObjectName(QStringLiteral("logo"));
    logo_->resize(logo_->sizeHint());
    connect(logo_, &DialerLogo::visitWebsiteRequested, this, &Dialer::visitWebsiteRequested);
    connect(logo_, &DialerLogo::mainMenuRequested, this, &Dialer::mainMenuRequested);
    voicemail_ = new CIconButton(IconResources::icon(VoicemailIcon), Translate(QStringLiteral("Voicemail Number")), this);
    voicemail_->setObjectName(QStringLiteral("voicemail"));
    voicemail_->setIconSize(QSize(kIconSize, kIconSize));
    voicemail_->setToolTip(Translate(QStringLiteral("Voicemail Number")));
    connect(voicemail_, &QAbstractButton::clicked, this, &Dialer::callVoicemail);
    toggleRow_ = new QHBoxLayout;
    toggleRow_->setSpacing(qRound(2 * fontMetrics().height() / 8.0));
    auto *bottomRow = new QHBoxLayout;
    // The logo is outside the layout, so the strut reserves its height and the margin under it in
    // this row.
    bottomRow->addStrut(logo_->height() + logoBottomMargin());
    bottomRow->addStretch(1);
    bottomRow->addLayout(toggleRow_);
    bottomRow->addWidget(voicemail_, 0, Qt::AlignBottom);

    auto *page = new QVBoxLayout(this);
    page->addLayout(boxRow);
    page->addLayout(keypad, 1);
    page->addWidget(volume_);
    page->addLayout(bottomRow);
    // Typing on the page goes to the number box.
    setFocusProxy(numberBox_);
}

// A vertical unit is an eighth of the font height: with a height of 16 pixels, 4 units make 8
// pixels.
int Dialer::logoBottomMargin() const
{
    return qRound(kLogoBottomUnits * fontMetrics().height() / 8.0);
}

bool Dialer::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The layout has placed the toggles by now.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        placeLogo();
    return handled;
}

// Centred at the foot of the page, moved left when the status toggles reach
// the middle so that it never touches them.
void Dialer::placeLogo()
{
    // Starts from the page width and ends at the left edge of the leftmost visible control. On a
    // page 300 wide with a logo of 100, a spacing of 5 and a control at 180, the limit is 180 -
    // 105 = 75, so the logo moves from its centred 100 to 75.
    int clearOfToggles = width();
    for (const QWidget *control : toggles_)
        clearOfToggles = qMin(clearOfToggles, control->x());
    if (!voicemail_->isHidden())
        clearOfToggles = qMin(clearOfToggles, voicemail_->x());
    clearOfToggles -= toggleRow_->spacing() + logo_->width();
    logo_->move(qMin((width() - logo_->width()) / 2, clearOfToggles),
                height() - logoBottomMargin() - logo_->height());
}

// ---- number box and history

void Dialer::loadHistory()
{
    history_.load(settings_.file());
    showHistory();
}

void Dialer::showHistory()
{
    // Refilling the list would otherwise emit text changes and run updateCallButtons() on
    // half-finished contents.
    const QSignalBlocker blocker(numberBox_);
    const QString text = numberBox_->currentText();
    numberBox_->clear();
    numberBox_->addItems(history_.numbers());
    // A combo box selects the first item added to an empty list, which would replace what the user
    // was typing; the index is reset and the saved text put back.
    numberBox_->setCurrentIndex(-1);
    numberBox_->setEditText(text);
}

QString Dialer::numberBoxText() const
{
    return numberBox_->currentText();
}

// With 1234 in the box, a text of 123 changes nothing, while 99 replaces it. The buttons are
// updated in both cases, because a box left as it was emits no editTextChanged.
void Dialer::setNumberBoxText(const QString &text)
{
    // Digits typed after the tab's number stay.
    if (!numberBoxText().startsWith(text))
        numberBox_->setEditText(text);
    updateCallButtons();
}

void Dialer::clearNumberBox()
{
    numberBox_->setCurrentIndex(-1);
    numberBox_->clearEditText();
    updateCallButtons();
}

void Dialer::appendToNumberBox(const QString &text)
{
    numberBox_->setEditText(numberBoxText() + text);
    numberBox_->lineEdit()->end(false);
}

void Dialer::backspace()
{
    QString text = numberBoxText();
    text.chop(1);
    numberBox_->setEditText(text);
}

// The combo box or its inner line edit can hold the focus, so both count. The window's focus
// widget is known even while the window is not active.
bool Dialer::numberBoxFocused() const
{
    const QWidget *focused = window()->focusWidget();
    return focused && (focused == numberBox_ || focused == numberBox_->lineEdit());
}

// ---- call buttons

bool Dialer::callButtonAvailable() const
{
    return buttons_.callVisible && buttons_.callEnabled;
}

void Dialer::updateCallButtons()
{
    const CallButtons::Update update =
        buttons_.next(settings_.singleMode, calls_.countActiveCalls(), !numberBoxText().isEmpty());
    buttons_ = update.buttons;
    applyCallButtons();
    // Focus moves last, once applyCallButtons() has shown or hidden the buttons; a hidden button
    // cannot hold it.
    if (update.focusEndCall)
        endCall_->setFocus();
}

void Dialer::applyCallButtons()
{
    call_->setVisible(buttons_.callVisible);
    call_->setEnabled(buttons_.callEnabled);
    for (QWidget *control : {static_cast<QWidget *>(hold_), static_cast<QWidget *>(endCall_),
                             static_cast<QWidget *>(transfer_)})
        control->setVisible(buttons_.callControlsVisible);
    backspace_->setVisible(buttons_.backspaceVisible);
    redial_->setVisible(!buttons_.backspaceVisible);
    send_->setVisible(buttons_.sendVisible);
}

void Dialer::setCallControls(const CallControls &controls)
{
    callControls_ = controls;
    transfer_->setEnabled(controls.transferEnabled);
    hold_->setEnabled(controls.holdEnabled);
    hold_->setChecked(controls.holdPressed);
    hold_->setIcon(IconResources::icon(controls.holdPressed ? HeldIcon : HoldIcon));
    if (QAbstractButton *conference = statusToggle(StatusToggles::Conference))
        conference->setEnabled(controls.conferenceEnabled);
    if (QAbstractButton *recording = statusToggle(StatusToggles::Recording)) {
        recording->setEnabled(controls.recordEnabled);
        recording->setChecked(controls.recordPressed);
    }
}

void Dialer::call()
{
    const QString number = numberBoxText().trimmed();
    // A call that does not start leaves the box and the history as they were, so the number can be
    // corrected and dialled again.
    if (number.isEmpty() || !calls_.makeCall(number, false))
        return;
    history_.remember(number);
    history_.save(settings_.file());
    showHistory();
    // remember() has put the number at the top, so index 0 shows it as dialled, without the blanks
    // around it. In single call mode it stays there; otherwise the box is emptied for the next
    // one.
    numberBox_->setCurrentIndex(0);
    if (!settings_.singleMode)
        clearNumberBox();
}

void Dialer::endCall()
{
    // With a call in the selected tab, that call and its conference end; -1 means there is none,
    // and hangUpAllCalls() is used instead.
    const int callId = calls_.selectedTabCallId();
    if (callId == -1)
        calls_.hangUpAllCalls(false);
    else
        calls_.hangUpCallAndConference(callId);
}

// A click flips a checkable button by itself. The last reported state is put back, and the button
// changes only when setCallControls() brings the new one.
void Dialer::toggleHold()
{
    // The button shows the call's state, which the conversation window reports.
    hold_->setChecked(callControls_.holdPressed);
    const int callId = calls_.selectedTabCallId();
    if (callId != -1)
        calls_.toggleHold(callId);
}

// Repeats the stored last call with its video choice. The number box and the dialled history are
// not touched here.
void Dialer::redial()
{
    if (!settings_.lastCallNumber.isEmpty())
        calls_.makeCall(settings_.lastCallNumber, settings_.lastCallHasVideo);
}

void Dialer::callVoicemail()
{
    if (settings_.accountId != 0 && !settings_.account.voicemailNumber.isEmpty())
        calls_.makeCall(settings_.account.voicemailNumber, false);
}

void Dialer::runDefaultCommand()
{
    if (settings_.singleMode && buttons_.callControlsVisible)
        endCall();
    else
        call();
}

// ---- digits and DTMF

void Dialer::keypadClicked(const QString &caption)
{
    // The digits, * and # go through dtmfEntry() and into the box; + has no DTMF tone and is only
    // added to the text.
    if (caption == QStringLiteral("R"))
        redial();
    else if (caption == QStringLiteral("<"))
        backspace();
    else if (caption == QStringLiteral("C"))
        clearNumberBox();
    else if (caption == QStringLiteral("+"))
        appendToNumberBox(caption);
    else {
        // Must come first: adding text runs updateCallButtons(), which replaces the sendVisible
        // flag that dtmfEntry() reads.
        dtmfEntry(caption);
        appendToNumberBox(caption);
    }
}

void Dialer::enterDigits(const QString &digits)
{
    dtmfEntry(digits);
    // Digits ending in ? were already put into the box by dtmfEntry(), or dropped because no call
    // is selected.
    if (!digits.endsWith(u'?'))
        appendToNumberBox(digits);
}

// A trailing ? holds the digits back until Send is pressed: 123? shows 123 in the box with the
// Send button and sends nothing yet, while 123 goes out at once. While Send is showing, further
// digits are not sent either and wait in the box.
void Dialer::dtmfEntry(QString digits)
{
    const bool deferred = digits.endsWith(u'?');
    if (deferred)
        digits.chop(1);
    const int callId = calls_.selectedTabCallId();
    if (deferred) {
        if (callId == -1)
            return;
        setNumberBoxText(digits);
        // Set after setNumberBoxText(), whose updateCallButtons() replaces buttons_ and could wipe
        // the flag.
        buttons_.sendVisible = !numberBoxText().isEmpty();
        applyCallButtons();
        return;
    }
    // Digits held for Send only gather in the box.
    if (!buttons_.sendVisible)
        calls_.sendDtmf(callId, digits);
}

void Dialer::send()
{
    const QString digits = numberBoxText().trimmed();
    if (digits.isEmpty())
        return;
    calls_.sendDtmf(calls_.selectedTabCallId(), digits);
    clearNumberBox();
}

// ---- keyboard

bool Dialer::eventFilter(QObject *watched, QEvent *event)
{
    // As the filter sits on the application, it sees events for other windows and objects too.
    // Keys that are not for this page or a widget on it are left alone.
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || (target != this && !isAncestorOf(target)))
        return false;
    // A key the focused control passes on reaches its parents too; it counts once.
    const QWidget *focused = window()->focusWidget();
    if (focused && focused != target)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    return handleKey(target, key->key(), key->text(), key->modifiers());
}

bool Dialer::handleKey(QWidget *target, int key, const QString &text, Qt::KeyboardModifiers modifiers)
{
    // The keypad's Enter carries KeypadModifier and counts as plain Enter; with Shift, Ctrl or Alt
    // the key goes to classify() instead.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & ~Qt::KeypadModifier)) {
        // A focused button takes Enter as a click, as in a dialog; the
        // keypad keys, which take the focus while digits are typed, do not.
        auto *button = qobject_cast<QAbstractButton *>(target);
        if (button && !qobject_cast<CButtonDialer *>(button))
            button->click();
        else
            runDefaultCommand();
        return true;
    }
    const std::optional<DialerKeys::Action> action =
        DialerKeys::classify(key, text, modifiers, numberBoxFocused());
    if (!action)
        return false;
    switch (action->kind) {
    case DialerKeys::Action::TypeWithDtmf:
        dtmfEntry(action->text);
        // Only the tone is handled here, and the focused number box still has to insert the
        // character itself; true would swallow it, and appending it here would double it.
        return false;
    case DialerKeys::Action::PressKeypad:
        pressKeypad(action->text);
        return true;
    case DialerKeys::Action::AppendText:
        appendToNumberBox(action->text);
        return true;
    case DialerKeys::Action::Escape:
        if (!handleEscape())
            emit hideWindowRequested();
        return true;
    }
    return false;
}

void Dialer::pressKeypad(const QString &caption)
{
    for (CButtonDialer *key : keys_) {
        if (key->text() == caption) {
            // Redial or Backspace, whichever is hidden, does not take the focus; its command still
            // runs below.
            if (!key->isHidden())
                key->setFocus(Qt::ShortcutFocusReason);
            break;
        }
    }
    keypadClicked(caption);
}

// In single call mode a running call is ended first. Otherwise one press both moves the focus to
// the box and empties it. False means the box was focused and already empty, and the caller then
// asks to hide the window.
bool Dialer::handleEscape()
{
    if (settings_.singleMode && buttons_.callControlsVisible) {
        endCall();
        return true;
    }
    bool used = false;
    if (!numberBoxFocused()) {
        numberBox_->setFocus(Qt::ShortcutFocusReason);
        used = true;
    }
    if (!numberBoxText().isEmpty()) {
        clearNumberBox();
        used = true;
    }
    return used;
}

// ---- status toggles and voicemail

QAbstractButton *Dialer::statusToggle(int id) const
{
    for (QAbstractButton *toggle : toggles_)
        if (toggle->property("toggleId").toInt() == id)
            return toggle;
    return nullptr;
}

void Dialer::rebuildStatusToggles()
{
    // Deleting a widget also takes it out of toggleRow_. The list is cleared right after, since
    // placeLogo() and statusToggle() follow its pointers.
    for (QAbstractButton *toggle : toggles_)
        delete toggle;
    toggles_.clear();
    voicemail_->setVisible(settings_.accountId != 0 && !settings_.account.voicemailNumber.isEmpty());

    const QSize size = voicemail_->sizeHint() + QSize(0, 2);
    const int conferenceExtra = qRound(5 * fontMetrics().height() / 8.0);
    for (const StatusToggles::Toggle &entry : StatusToggles::forSettings(settings_)) {
        auto *toggle = new QPushButton(Translate(entry.caption), this);
        toggle->setObjectName(entry.caption);
        toggle->setProperty("toggleId", int(entry.id));
        toggle->setToolTip(Translate(entry.tooltip));
        toggle->setCheckable(entry.checkable);
        toggle->setChecked(entry.checked);
        toggle->setEnabled(entry.enabled);
        toggle->setFocusPolicy(Qt::TabFocus);
        // Wide enough for the caption plus 6 pixels, but never narrower than the voicemail button.
        // Conference gets extra width: 10 pixels at a font height of 16.
        const int width = qMax(size.width(), toggle->fontMetrics().horizontalAdvance(toggle->text()) + 6);
        toggle->setFixedSize(width + (entry.id == StatusToggles::Conference ? conferenceExtra : 0), size.height());
        connect(toggle, &QAbstractButton::clicked, this,
                [this, id = entry.id](bool checked) { statusToggleClicked(id, checked); });
        // Laid out from the voicemail button leftwards.
        toggleRow_->insertWidget(0, toggle, 0, Qt::AlignBottom);
        toggles_.push_back(toggle);
    }
    // The new toggles know nothing of the current call, so the last reported state is applied to
    // them.
    setCallControls(callControls_);
}

void Dialer::statusToggleClicked(int id, bool checked)
{
    switch (id) {
    case StatusToggles::Recording: {
        const int callId = calls_.selectedTabCallId();
        if (callId != -1)
            calls_.toggleRecording(callId);
        // The click has already flipped the toggle, so it is set to what isRecording() reports;
        // without a selected call it goes back to off. setChecked() emits no clicked signal, so
        // this does not loop.
        statusToggle(id)->setChecked(callId != -1 && calls_.isRecording(callId));
        break;
    }
    case StatusToggles::Conference:
        emit conferenceMenuRequested();
        break;
    case StatusToggles::AutoAnswer:
        // The setting is changed before the signal, so that receivers read the new value; the next
        // two cases keep the same order.
        settings_.AA = checked;
        emit autoAnswerToggled();
        break;
    case StatusToggles::AutoConference:
        settings_.AC = checked;
        emit autoConferenceToggled();
        break;
    case StatusToggles::DoNotDisturb:
        settings_.DND = checked;
        emit doNotDisturbToggled();
        break;
    }
}

void Dialer::setMessageWaiting(bool waiting)
{
    voicemail_->setIcon(IconResources::icon(waiting ? VoicemailWaitingIcon : VoicemailIcon));
    voicemail_->setProperty("messageWaiting", waiting);
}

// ---- volume

bool Dialer::isMicrophoneMuted() const
{
    // Mute state and levels live in VolumeControls; this and the methods below only pass the
    // request on. A microphone mute change comes back as the microphoneMuteChanged signal
    // connected in buildLayout().
    return volume_->isMicrophoneMuted();
}

bool Dialer::isSpeakerMuted() const
{
    return volume_->isSpeakerMuted();
}

void Dialer::toggleMicrophoneMute()
{
    volume_->toggleMicrophoneMute();
}

void Dialer::toggleSpeakerMute()
{
    volume_->toggleSpeakerMute();
}

void Dialer::microphoneUp()
{
    volume_->microphoneUp();
}

void Dialer::microphoneDown()
{
    volume_->microphoneDown();
}

void Dialer::speakerUp()
{
    volume_->speakerUp();
}

void Dialer::speakerDown()
{
    volume_->speakerDown();
}

void Dialer::refreshLevels()
{
    volume_->refreshLevels();
}

void Dialer::startLevelMeter()
{
    volume_->startLevelMeter();
}
