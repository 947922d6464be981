#pragma once

#include "contacts/CallHistoryEntry.h"
#include "contacts/CallHistoryStore.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <ctime>
#include <functional>
#include <vector>

struct Account;
class IniFile;

// The rows of the Logs page and their rules: which call reports become rows,
// what the cells say, filter, sort and delete. Views follow the rows through
// aboutToChange() and changed(), which come around every change.
class CallHistory : public QObject
{
    Q_OBJECT
public:
    enum Column { Name, Number, Time, Duration, Info, ColumnCount };
    enum class Action { Call, Message };

    struct Row {
        CallHistoryEntry entry;
        QString timeText;  // kept, because it changes with the day, not on every look
    };
    struct Change {
        enum Kind { Reset, Insert, Remove, Update, TimeTexts };
        Kind kind;
        int row = -1;  // of Insert, Remove and Update
    };
    using Clock = std::function<qint64()>;  // seconds since 1970

    explicit CallHistory(IniFile &file, Clock now = [] { return qint64(std::time(nullptr)); },
                         QObject *parent = nullptr);

    // Rereads the rows from the file, through the filter, in the current sort.
    void load();
    // The filter box's text; the page mirrors it after each Reset.
    const QString &filter() const { return filter_; }
    void setFilter(const QString &text);

    // A report of call-state tracking: creates the call's row at the top, or
    // turns a missed call into an answered or outgoing one; never the other
    // way. account is the active one.
    void add(const QString &callId, const QString &address, const QString &name, int type,
             const Account &account);
    void setDuration(const QString &callId, int seconds);
    void setInfo(const QString &callId, const QString &text);
    // The row of the call, or -1. Empties the filter first, so every row is searched.
    int find(const QString &callId);
    // Deletes the rows and empties their slots.
    void remove(QList<int> rows);

    // column -1 keeps the order of the file. Rows added later go to the top regardless.
    void sort(int column, Qt::SortOrder order);
    const std::vector<Row> &rows() const { return rows_; }
    QString text(int row, int column) const;

    // What a double-click does, from the `defaultAction` setting.
    static Action defaultAction(const QString &setting, bool singleMode);

signals:
    void aboutToChange(const CallHistory::Change &change);
    void changed(const CallHistory::Change &change);

private:
    template <class Apply>
    void announce(Change change, Apply &&apply);
    template <class Edit>
    void update(int row, Edit &&edit);
    void removeRow(int row);
    void refreshTimeTexts(qint64 now);
    void sortRows();

    CallHistoryStore store_;
    Clock now_;
    std::vector<Row> rows_;
    QString filter_;
    // Rows reread from the file learn their Call-ID here, so a call of this
    // run stays reachable when the filter changes under it.
    QHash<int, QString> callIds_;  // slot -> Call-ID
    int today_ = 0;                // local date of the Time texts, yyyymmdd
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
