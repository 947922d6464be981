/*
 * Keeps the recently dialled numbers in order and stores them under numbered keys, which load()
 * reads until the first gap or the tenth number.
 */
#include "ui/DialedNumbers.h"

#include "settings/IniFile.h"

namespace {

const QString kSection = QStringLiteral("Dialed");

}  // namespace

void DialedNumbers::load(const IniFile &file)
{
    numbers_.clear();
    // A hand-edited file may hold more than ten; the list never does.
    while (numbers_.size() < kMaxNumbers) {
        const std::optional<QString> number = file.read(kSection, QString::number(numbers_.size()));
        if (!number)
            break;
        numbers_ << *number;
    }
}

void DialedNumbers::save(IniFile &file) const
{
    // Without this, a shorter list would leave old keys behind it for load() to read.
    file.removeSection(kSection);
    for (int i = 0; i < numbers_.size(); ++i)
        file.write(kSection, QString::number(i), numbers_[i]);
    file.save();
}

void DialedNumbers::remember(const QString &number)
{
    // A repeated number moves up: 1, 2, 3 becomes 3, 1, 2 when 3 is dialled.
    const qsizetype position = numbers_.indexOf(number);
    if (position >= 0)
        numbers_.removeAt(position);
    else if (numbers_.size() >= kMaxNumbers)
        numbers_.removeLast();
    numbers_.prepend(number);
}
