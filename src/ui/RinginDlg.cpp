/*
 * Builds the popup for one ringing call and turns the user's choice into a posted answer or
 * refusal. callId_ ties the popup to its call: while it is not -1, closing still has to settle the
 * call, and once it is -1, closing only closes. Declining and closing both end in dismiss(), which
 * clears the id and reports the popup closed; endRinging() clears it silently, because there the
 * call itself has moved on.
 */
#include "ui/RinginDlg.h"

#include "calls/CallOperations.h"
#include "engine/CallData.h"
#include "engine/CallInfo.h"
#include "settings/AppSettings.h"
#include "ui/IconCache.h"
#include "ui/WindowTranslator.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kIncomingCallIcon = 155;
// Font heights of the name and the hint as cell heights; Qt sizes the
// characters themselves, about a sixth smaller.
constexpr int kNamePixelSize = 20;
constexpr int kHintPixelSize = 10;
constexpr int kWidthInCharacters = 34;

// The identity is copied out under the lock, so the popup keeps no reference to the call data
// after construction.
QString identityOf(const CallData &data)
{
    std::lock_guard guard(data.lock);
    return data.identity;
}

}  // namespace

RinginDlg::RinginDlg(AppSettings &settings, CallOperations &calls, const ContactLookup &contacts, int callId,
                     const CallInfo &info, const CallData &data, QWidget *parent)
    : QDialog(parent), settings_(settings), calls_(calls), callId_(callId), sipCallId_(info.callIdHeader),
      caller_(IdentifyCaller(identityOf(data), info.remoteInfo, settings, contacts))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Incoming Call"));
    setWindowIcon(IconResources::icon(kIncomingCallIcon));

    nameLabel_ = new QLabel(this);
    // Callers choose their display names: never read them as markup.
    nameLabel_->setTextFormat(Qt::PlainText);
    nameLabel_->setAlignment(Qt::AlignCenter);
    nameLabel_->setWordWrap(true);
    QFont nameFont = nameLabel_->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(kNamePixelSize);
    nameLabel_->setFont(nameFont);

    numberBox_ = new QLineEdit(this);
    numberBox_->setReadOnly(true);
    numberBox_->setFrame(false);
    numberBox_->setAlignment(Qt::AlignCenter);
    // Tab skips the number, but a click still lets the user select and copy it.
    numberBox_->setFocusPolicy(Qt::ClickFocus);
    // Read-only, it looks like a text of the window rather than a field to fill in.
    QPalette numberColours = numberBox_->palette();
    numberColours.setColor(QPalette::Base, numberColours.color(QPalette::Window));
    numberBox_->setPalette(numberColours);

    answerButton_ =
        new QPushButton(QIcon(QStringLiteral(":/icons/call.svg")), QStringLiteral("Answer"), this);
    answerButton_->setDefault(true);
    declineButton_ =
        new QPushButton(QIcon(QStringLiteral(":/icons/call-end.svg")), QStringLiteral("Decline"), this);
    connect(answerButton_, &QPushButton::clicked, this, &RinginDlg::answer);
    connect(declineButton_, &QPushButton::clicked, this, &RinginDlg::decline);

    ignoreHint_ = new QLabel(QStringLiteral("close window to ignore call"), this);
    ignoreHint_->setAlignment(Qt::AlignCenter);
    // Disabled only to draw it greyed.
    ignoreHint_->setEnabled(false);
    QFont hintFont = ignoreHint_->font();
    hintFont.setPixelSize(kHintPixelSize);
    ignoreHint_->setFont(hintFont);
    // Where calls may not be ignored, closing declines, and the hint would be untrue.
    ignoreHint_->setVisible(!settings_.noIgnoreCall);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(answerButton_);
    buttons->addWidget(declineButton_);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(nameLabel_);
    layout->addWidget(numberBox_);
    layout->addLayout(buttons);
    layout->addWidget(ignoreHint_);
    setMinimumWidth(fontMetrics().averageCharWidth() * kWidthInCharacters);

    WindowTranslator::translateWindow(this);
    WindowTranslator::translateControls(this);
    // The caller's texts come after the translation so they stay as received.
    nameLabel_->setText(caller_.name);
    // With no separate number to show, the box stays empty and disabled but keeps its place in the
    // layout.
    if (caller_.showsNumber())
        numberBox_->setText(caller_.number);
    else
        numberBox_->setEnabled(false);
    answerButton_->setFocus();
}

// Posts the answer once; further clicks are swallowed by answering_. The popup stays open until
// endRinging() or the user closes it.
void RinginDlg::answer()
{
    if (callId_ == -1 || answering_)
        return;
    answering_ = true;
    calls_.postAnswerCall(callId_, 0);
}

// The order matters: refuse() needs callId_, dismiss() clears it, and the closeEvent that follows
// then finds -1 and does not refuse or report a second time.
void RinginDlg::decline()
{
    if (callId_ == -1)
        return;
    refuse();
    dismiss();
    close();
}

// Clearing the id first makes closeEvent skip both the refusal and the closed signal.
void RinginDlg::endRinging()
{
    callId_ = -1;
    close();
}

// Esc closes the popup as the title bar does.
void RinginDlg::reject()
{
    close();
}

void RinginDlg::closeEvent(QCloseEvent *event)
{
    if (callId_ != -1) {
        // A call being answered is not refused on its way.
        if (settings_.noIgnoreCall && !answering_)
            refuse();
        dismiss();
    }
    event->accept();
}

void RinginDlg::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    // Moves made before the popup is shown, such as its first placement, are not the user's and
    // must not replace the saved position.
    if (!isVisible() || isMinimized() || isMaximized())
        return;
    settings_.ringinX = x();
    settings_.ringinY = y();
    settings_.saveLater();
}

// The status goes out negated, -486, where answer() passes 0. Must run before dismiss(), while
// callId_ still names the call.
void RinginDlg::refuse()
{
    calls_.postAnswerCall(callId_, -486);
    emit declined(sipCallId_);
}

// The id is cleared before the signal, so a slot that asks the popup already gets -1; the old id
// travels as the argument.
void RinginDlg::dismiss()
{
    const int callId = callId_;
    callId_ = -1;
    emit closed(callId);
}
