/*
 * Presents the contact store to Qt views as a flat table and keeps no rows of its own: each query
 * is answered from the store when the view asks. Changes travel the other way, as store signals
 * turned into model resets and dataChanged. Sorting is handed to the store too, so view rows and
 * store rows are the same numbers.
 */
#include "contacts/ContactsModel.h"

#include "app/LanguagePack.h"

ContactsModel::ContactsModel(ContactStore &store, QObject *parent) : QAbstractTableModel(parent), store_(store)
{
    // The store has to emit these two as a pair around its change: Qt requires each
    // beginResetModel() to be closed by endResetModel().
    connect(&store_, &ContactStore::aboutToReset, this, &ContactsModel::beginResetModel);
    connect(&store_, &ContactStore::reset, this, &ContactsModel::endResetModel);
    connect(&store_, &ContactStore::rowsChanged, this, [this](int first, int last) {
        emit dataChanged(index(first, 0), index(last, ContactStore::ColumnCount - 1));
    });
}

int ContactsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : store_.rowCount();
}

int ContactsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ContactStore::ColumnCount;
}

QVariant ContactsModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid, foreign and out-of-range indexes before the store is asked for their
    // row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == Qt::DisplayRole) {
        const QString text = store_.text(index.row(), index.column());
        // The third column shows the presence note, which the language pack may know.
        return index.column() == ContactStore::InfoColumn ? Translate(text) : text;
    }
    if (role == ImageRole)
        return store_.shownImage(store_.row(index.row()));
    return {};
}

QVariant ContactsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ContactStore::ColumnCount)
        return {};
    if (role == Qt::DisplayRole) {
        static const char *const kTitles[] = {"Name", "Number", ""};
        return section == ContactStore::InfoColumn ? QString() : Translate(QString::fromLatin1(kTitles[section]));
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void ContactsModel::sort(int column, Qt::SortOrder order)
{
    store_.sort(column, order);
}
