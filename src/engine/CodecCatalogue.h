#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Codec ids are "<mime>/<clock rate>/<channels>". The mime type is compared
// without case, because the stack and the settings do not spell it alike.
bool sameCodec(const QString &a, const QString &b);

// The codecs the settings dialog offers, by display name, in this order.
class CodecCatalogue
{
public:
    struct Entry {
        QString id;
        QString displayName;
        bool operator==(const Entry &) const = default;
    };

    // The fixed list of codecs the program knows by name.
    CodecCatalogue() : entries_(fixedEntries()) {}

    // At every engine start: the fixed list without what the stack cannot
    // give, then what the stack offers beyond it (display name: the id and "~").
    void complete(const QStringList &stackCodecIds);

    const std::vector<Entry> &entries() const { return entries_; }

private:
    static std::vector<Entry> fixedEntries();

    std::vector<Entry> entries_;
};

struct CodecPriority {
    QString id;    // as the stack spells it
    int priority;  // 0: disabled
    bool operator==(const CodecPriority &) const = default;
};

// A priority for each of the stack's codecs: 0 unless listed in codecOrder;
// listed ones get 128, 127, ... by their place in the list, places of codecs
// the stack lacks included.
std::vector<CodecPriority> codecPriorities(const QStringList &stackCodecIds, const QStringList &codecOrder);
