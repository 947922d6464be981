#pragma once

#include "contacts/ContactStore.h"

#include <QAbstractTableModel>

// The store's rows for a Qt view: name, number and info, the image index
// of the row's presence, header clicks sorting through the store.
class ContactsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The image to show in the first column (PresenceImage), blinking included.
    static constexpr int ImageRole = Qt::UserRole;

    explicit ContactsModel(ContactStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    ContactStore &store_;
};
