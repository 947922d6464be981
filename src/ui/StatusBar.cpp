/*
 * Builds a status line of icon and stretching text on the left and an account label on the right.
 * The labels themselves hold the texts, which the getters read back; only the icon's number is
 * kept separately, as a pixmap can't give it back.
 */
#include "ui/StatusBar.h"

#include "ui/IconCache.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

namespace {
constexpr int kIconSize = 16;
}

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent), iconLabel_(new QLabel), textLabel_(new QLabel), accountLabel_(new QLabel)
{
    auto *statusPane = new QWidget;
    auto *layout = new QHBoxLayout(statusPane);
    layout->setContentsMargins(0, 0, 0, 0);
    iconLabel_->setFixedSize(kIconSize, kIconSize);
    layout->addWidget(iconLabel_);
    layout->addWidget(textLabel_, 1);
    addWidget(statusPane, 1);

    addPermanentWidget(accountLabel_);
    accountLabel_->hide();
}

void StatusBar::setStatus(const QString &text, int icon)
{
    textLabel_->setText(text);
    statusIcon_ = icon;
    iconLabel_->setPixmap(IconResources::icon(icon).pixmap(kIconSize, kIconSize));
}

void StatusBar::setAccountPane(const QString &text)
{
    accountLabel_->setText(text);
    // The width is fixed to this text's measured advance, so it has to be set again with each new
    // text.
    accountLabel_->setFixedWidth(accountLabel_->fontMetrics().horizontalAdvance(text));
    // A hidden pane gets neither room nor a frame.
    accountLabel_->setVisible(!text.isEmpty());
}

QString StatusBar::statusText() const
{
    return textLabel_->text();
}

QString StatusBar::accountText() const
{
    return accountLabel_->text();
}
