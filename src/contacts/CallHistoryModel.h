#pragma once

#include "contacts/CallHistory.h"

#include <QAbstractTableModel>

// The history's rows for a Qt view: five columns of text, the entry type
// for the row's icon, header clicks sorting through CallHistory.
class CallHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // CallHistoryEntry::Type of the row, on every cell.
    static constexpr int TypeRole = Qt::UserRole;

    explicit CallHistoryModel(CallHistory &history, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void beginChange(const CallHistory::Change &change);
    void endChange(const CallHistory::Change &change);

    CallHistory &history_;
};
