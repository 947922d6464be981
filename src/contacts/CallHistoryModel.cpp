/*
 * Presents the call history to Qt views without a copy of its rows, reading them through a
 * reference that must stay valid while the model is in use. The history's two signals are turned
 * into the begin and end calls Qt expects around a change. A sort request goes to the history and
 * comes back as a Reset by the same path.
 */
#include "contacts/CallHistoryModel.h"

#include "app/LanguagePack.h"

#include <array>

CallHistoryModel::CallHistoryModel(CallHistory &history, QObject *parent)
    : QAbstractTableModel(parent), history_(history)
{
    // Both slots must run during the emit, so that the begin call comes while the old rows are
    // still in place.
    connect(&history_, &CallHistory::aboutToChange, this, &CallHistoryModel::beginChange);
    connect(&history_, &CallHistory::changed, this, &CallHistoryModel::endChange);
}

int CallHistoryModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(history_.rows().size());
}

int CallHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : CallHistory::ColumnCount;
}

QVariant CallHistoryModel::data(const QModelIndex &index, int role) const
{
    // Refuses invalid, foreign and out-of-range indexes before they reach the unchecked row access
    // below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == Qt::DisplayRole)
        return history_.text(index.row(), index.column());
    if (role == TypeRole)
        return history_.rows()[index.row()].entry.type;
    return {};
}

QVariant CallHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The titles stand in the order of CallHistory::Column, which serves as the index.
    static constexpr std::array<const char *, CallHistory::ColumnCount> kTitles = {"Name", "Number", "Time",
                                                                                  "Duration", "Info"};
    if (orientation != Qt::Horizontal || section < 0 || section >= CallHistory::ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return Translate(QString::fromLatin1(kTitles[section]));
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void CallHistoryModel::sort(int column, Qt::SortOrder order)
{
    history_.sort(column, order);
}

void CallHistoryModel::beginChange(const CallHistory::Change &change)
{
    switch (change.kind) {
    case CallHistory::Change::Reset:
        beginResetModel();
        break;
    case CallHistory::Change::Insert:
        beginInsertRows({}, change.row, change.row);
        break;
    case CallHistory::Change::Remove:
        beginRemoveRows({}, change.row, change.row);
        break;
    // No row appears, leaves or moves, so there is nothing to begin; endChange() reports the new
    // data.
    case CallHistory::Change::Update:
    case CallHistory::Change::TimeTexts:
        break;
    }
}

void CallHistoryModel::endChange(const CallHistory::Change &change)
{
    switch (change.kind) {
    case CallHistory::Change::Reset:
        endResetModel();
        break;
    case CallHistory::Change::Insert:
        endInsertRows();
        break;
    case CallHistory::Change::Remove:
        endRemoveRows();
        break;
    case CallHistory::Change::Update:
        // Covers the whole row and names no role, so the type behind the icon is refreshed along
        // with the texts.
        emit dataChanged(index(change.row, 0), index(change.row, CallHistory::ColumnCount - 1));
        break;
    case CallHistory::Change::TimeTexts:
        // An empty list has no last row to form an index from.
        if (rowCount() > 0)
            emit dataChanged(index(0, CallHistory::Time), index(rowCount() - 1, CallHistory::Time));
        break;
    }
}
