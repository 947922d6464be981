/*
 * Builds the call history page and carries out its commands. The list shows the history's model
 * through a proxy that adds icons; text typed in the filter box goes to the history, and a reset
 * of the history flows back to the box. Calling, messaging and copying use the topmost selected
 * row, while deleting takes the whole selection. Row numbers from the list index history_.rows()
 * directly, so both must stay in the same order.
 */
#include "ui/Calls.h"

#include "ui/FilteredListPage.h"

#include "app/LanguagePack.h"
#include "calls/CallOperations.h"
#include "contacts/CallHistory.h"
#include "contacts/CallHistoryModel.h"
#include "settings/AppSettings.h"
#include "ui/CListCtrl_SortItemsEx.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <array>

namespace {

constexpr std::array<int, CallHistory::ColumnCount> kDefaultColumnWidths{160, 100, 135, 70, 120};
constexpr int kIconSize = 16;

// The history's rows with the icon of their call type in the first column.
class CallTypeIcons : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The type is bounded so that an unknown value still picks an icon: 7 gives the last, -1
        // the first. Asking for TypeRole comes back into this method, but with another role, and
        // so ends in the base class.
        if (role == Qt::DecorationRole && index.column() == CallHistory::Name)
            return icons_.at(qBound(0, index.data(CallHistoryModel::TypeRole).toInt(), 2));
        return QIdentityProxyModel::data(index, role);
    }

private:
    // By CallHistoryEntry::Type.
    const std::array<QIcon, 3> icons_{QIcon(QStringLiteral(":/icons/history-outgoing.svg")),
                                      QIcon(QStringLiteral(":/icons/history-incoming.svg")),
                                      QIcon(QStringLiteral(":/icons/history-missed.svg"))};
};

// Gives a reference into the settings, so the constructor reads and rememberColumnWidth() writes
// through one table. Callers keep the column from 0 to below ColumnCount.
int &columnWidthSetting(AppSettings &settings, int column)
{
    std::array<int *, CallHistory::ColumnCount> widths{&settings.callsWidth0, &settings.callsWidth1,
                                                       &settings.callsWidth2, &settings.callsWidth3,
                                                       &settings.callsWidth4};
    return *widths[column];
}

}  // namespace

Calls::Calls(AppSettings &settings, CallHistory &history, QSize designedSize, QWidget *parent)
    : QWidget(parent), settings_(settings), history_(history)
{
    setObjectName(QStringLiteral("Calls"));
    resize(designedSize);
    model_ = new CallHistoryModel(history_, this);
    auto *icons = new CallTypeIcons(this);
    // An identity proxy keeps row numbers and passes sort() on to its source, so sorting the list
    // sorts the model beneath it.
    icons->setSourceModel(model_);

    list_ = new CListCtrl_SortItemsEx(this);
    list_->setIconSize(QSize(kIconSize, kIconSize));
    // The header has no sections before it has a model, so the widths are set after this.
    list_->setModel(icons);
    for (int column = 0; column < CallHistory::ColumnCount; ++column) {
        const int stored = columnWidthSetting(settings_, column);
        list_->header()->resizeSection(column, stored > 0 ? stored : kDefaultColumnWidths[column]);
    }
    // Connected after the widths are restored, so restoring them does not write settings or ask
    // for a save.
    connect(list_->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { rememberColumnWidth(column, width); });
    connect(list_, &CListCtrl_SortItemsEx::defaultActionRequested, this, &Calls::runDefaultAction);
    connect(list_, &CListCtrl_SortItemsEx::menuRequested, this, &Calls::showMenu);

    auto *searchIcon = new QLabel(this);
    searchIcon->setPixmap(QIcon(QStringLiteral(":/icons/search.svg")).pixmap(kIconSize, kIconSize));
    filterBox_ = new QLineEdit(this);
    connect(filterBox_, &QLineEdit::textChanged, &history_, &CallHistory::setFilter);
    // A new call empties the filter in the history; the box follows.
    connect(&history_, &CallHistory::changed, this, [this](const CallHistory::Change &change) {
        if (change.kind == CallHistory::Change::Reset && filterBox_->text() != history_.filter()) {
            // Only a differing text is written back, as setText() would move the cursor while the
            // user types. The blocker keeps the box from sending the same filter to the history
            // again.
            const QSignalBlocker blocker(filterBox_);
            filterBox_->setText(history_.filter());
        }
    });

    layOutFilteredList(this, designedSize, list_, searchIcon, filterBox_);
    // Focus given to the page lands in the list, where the arrow keys and Enter work at once.
    setFocusProxy(list_);
}

void Calls::rememberColumnWidth(int column, int width)
{
    // A width of 0 is not stored, because the constructor reads it as "use the default".
    if (column < 0 || column >= CallHistory::ColumnCount || width <= 0)
        return;
    columnWidthSetting(settings_, column) = width;
    settings_.saveLater();
}

int Calls::firstSelectedRow() const
{
    const QList<int> rows = list_->selectedRowNumbers();
    return rows.isEmpty() ? -1 : rows.first();
}

void Calls::runDefaultAction(int row)
{
    if (CallHistory::defaultAction(settings_.defaultAction, settings_.singleMode) == CallHistory::Action::Call)
        call(row);
    else
        message(row);
}

void Calls::call(int row)
{
    // Without call operations, or with the -1 that firstSelectedRow() gives for an empty
    // selection, nothing happens.
    if (row < 0 || row >= int(history_.rows().size()) || !operations_)
        return;
    if (settings_.singleMode && operations_->countActiveCalls() != 0) {
        emit phoneTabRequested();
        return;
    }
    operations_->makeCall(history_.rows()[row].entry.number, false);
}

void Calls::message(int row)
{
    if (row >= 0 && row < int(history_.rows().size()))
        emit openConversationRequested(history_.rows()[row].entry.number, QString());
}

void Calls::callSelected()
{
    call(firstSelectedRow());
}

void Calls::messageSelected()
{
    message(firstSelectedRow());
}

void Calls::copySelected()
{
    if (const int row = firstSelectedRow(); row >= 0)
        QGuiApplication::clipboard()->setText(history_.rows()[row].entry.number);
}

void Calls::deleteSelected()
{
    history_.remove(list_->selectedRowNumbers());
}

void Calls::showMenu(const QPoint &globalPosition)
{
    const bool selected = firstSelectedRow() >= 0;
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this method and deletes itself on
    // closing. Its commands read the selection again when they are chosen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(Translate(QStringLiteral("Call")), this, &Calls::callSelected)->setEnabled(selected);
    menu->addSeparator();
    menu->addAction(Translate(QStringLiteral("Copy")), this, &Calls::copySelected)->setEnabled(selected);
    menu->addAction(Translate(QStringLiteral("Delete")), this, &Calls::deleteSelected)->setEnabled(selected);
    menu->popup(globalPosition);
}

void Calls::keyPressEvent(QKeyEvent *event)
{
    if (!handleFilteredListEscape(this, filterBox_, event))
        QWidget::keyPressEvent(event);
}
