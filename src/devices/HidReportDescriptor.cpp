/*
 * Turns the bytes of a HID report descriptor into a list of fields with their bit positions, then
 * uses that list to decode and fill in reports. parse() works as a state machine: global items
 * stay in force until changed, local items last until the next main item, and an Input, Output or
 * Feature item combines both into a field. The queries afterwards only walk fields_ and change
 * nothing in the descriptor. readBits() and writeBits() do no bounds checks, so usagesOn() and
 * setUsages() compare the report's length with reportBits() before touching it.
 */
#include "devices/HidReportDescriptor.h"

#include <algorithm>
#include <map>

namespace {

// Item tags of the short items (HID 1.11, 6.2.2).
enum MainTag { Input = 0x8, Output = 0x9, Collection = 0xA, Feature = 0xB, EndCollection = 0xC };
enum GlobalTag {
    UsagePage = 0x0, LogicalMin = 0x1, LogicalMax = 0x2, ReportSize = 0x7, ReportId = 0x8, ReportCount = 0x9,
    Push = 0xA, Pop = 0xB
};
enum LocalTag { Usage = 0x0, UsageMin = 0x1, UsageMax = 0x2 };

// Limits far above any real device; they keep a hostile descriptor from
// asking for huge reports.
constexpr int kMaxReportSize = 32;
constexpr int kMaxReportCount = 4096;
constexpr int kMaxReportBits = 8 * 4096;
constexpr int kMaxStackDepth = 16;

// The state that Push saves and Pop restores as a whole. A reportId of 0 means that no ID has been
// given, which is why parse() refuses 0 as a written ID.
struct Globals {
    uint16_t usagePage = 0;
    int64_t logicalMin = 0;
    int64_t logicalMax = 0;
    int reportSize = 0;
    int reportCount = 0;
    uint8_t reportId = 0;
};

// A usage as written: 16 bits on the current page, or 32 bits with its own page.
struct LocalUsage {
    uint32_t value = 0;
    bool extended = false;
};

// Collected until the next main item uses them up. min and max wait here for each other and may
// arrive in either order; once both are present they move to ranges.
struct Locals {
    std::vector<LocalUsage> usages;
    std::optional<LocalUsage> min;
    std::optional<LocalUsage> max;
    // A range written before its end: the usages that follow come after it.
    std::vector<std::pair<LocalUsage, LocalUsage>> ranges;
    // Example: one usage, then a range, then another usage gives position 1, so the range falls
    // between the two.
    std::vector<int> rangePositions;  // index into usages where each range sits
};

// Little-endian: the bytes 34 12 (hex) give 0x1234, and a size of 0 gives 0. The caller has
// checked that the bytes are there.
uint32_t unsignedValue(const QByteArray &bytes, int at, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// Sign-extends from the written width: 0xFF in one byte is -1, but in two bytes, as 0x00FF, it is
// 255.
int64_t signedValue(uint32_t value, int size)
{
    switch (size) {
    case 1: return int8_t(value);
    case 2: return int16_t(value);
    case 4: return int32_t(value);
    default: return 0;
    }
}

// Example: the extended value 0x000B0020 is usage 0x0020 on page 0x000B, whatever the current page
// is.
uint16_t pageOf(const LocalUsage &usage, uint16_t currentPage)
{
    return usage.extended ? uint16_t(usage.value >> 16) : currentPage;
}

HidReportKind kindOf(int tag)
{
    return tag == Input ? HidReportKind::Input : tag == Output ? HidReportKind::Output : HidReportKind::Feature;
}

}  // namespace

int HidReportDescriptor::Field::usageCount() const
{
    int count = 0;
    for (const UsageRange &range : usages)
        count += range.max - range.min + 1;
    return count;
}

// Counts through the ranges, taking each one's size off the index. With the usage 0x20 followed by
// the range 1 to 8, index 0 gives 0x20 and index 3 becomes 2 within the range, giving 3. Past the
// end only a variable field repeats its last usage; in an array such an index means no usage.
std::optional<HidReportDescriptor::UsageRange> HidReportDescriptor::Field::usageAt(int index) const
{
    if (usages.empty() || index < 0)
        return std::nullopt;
    for (const UsageRange &range : usages) {
        const int size = range.max - range.min + 1;
        if (index < size)
            return UsageRange{range.page, uint16_t(range.min + index), uint16_t(range.min + index), false};
        index -= size;
    }
    if (variable) {
        const UsageRange &last = usages.back();
        return UsageRange{last.page, last.max, last.max, false};
    }
    return std::nullopt;
}

std::optional<HidReportDescriptor> HidReportDescriptor::parse(const QByteArray &bytes)
{
    HidReportDescriptor descriptor;
    Globals globals;
    std::vector<Globals> stack;
    Locals locals;
    int depth = 0;
    bool idSeen = false;
    bool unnumberedSeen = false;
    // Next free bit of each report, keyed by kind and ID.
    std::map<std::pair<int, int>, int> nextBit;

    int at = 0;
    while (at < bytes.size()) {
        const uint8_t prefix = uint8_t(bytes[at]);
        if (prefix == 0xFE) {  // long item: skipped, none is defined
            if (at + 1 >= bytes.size())
                return std::nullopt;
            // A long item has three leading bytes (prefix, data size, tag) before its data. The
            // size byte is checked to exist before it is read here.
            at += 3 + uint8_t(bytes[at + 1]);
            if (at > bytes.size())
                return std::nullopt;
            continue;
        }
        // The prefix packs size, type and tag into one byte, and the size code 3 stands for four
        // bytes. Example: 0x26 is size 2, type 1 (global), tag 2, a logical maximum in two bytes.
        const int size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (at + 1 + size > bytes.size())
            return std::nullopt;
        const uint32_t value = unsignedValue(bytes, at + 1, size);
        at += 1 + size;

        if (type == 0) {  // main
            switch (tag) {
            case Input:
            case Output:
            case Feature: {
                // Also keeps the arithmetic below in range: at most 32 * 4096 bits can be added to
                // a position that is itself limited by kMaxReportBits.
                if (globals.reportSize > kMaxReportSize || globals.reportCount > kMaxReportCount)
                    return std::nullopt;
                (globals.reportId ? idSeen : unnumberedSeen) = true;
                Field field;
                field.kind = kindOf(tag);
                field.reportId = globals.reportId;
                field.reportSize = globals.reportSize;
                field.reportCount = globals.reportCount;
                field.constant = value & 0x01;
                field.variable = value & 0x02;
                field.relative = value & 0x04;
                field.logicalMin = globals.logicalMin;
                field.logicalMax = globals.logicalMax;
                // Ranges and single usages in the order they were written.
                size_t single = 0;
                // Runs once more than there are ranges, so that usages written after the last
                // range are added too. For usage A, range R, usage B, the first pass adds A and R,
                // the second adds B.
                for (size_t r = 0; r <= locals.ranges.size(); ++r) {
                    const size_t end = r < locals.ranges.size() ? size_t(locals.rangePositions[r]) : locals.usages.size();
                    for (; single < end; ++single) {
                        const LocalUsage &usage = locals.usages[single];
                        const uint16_t id = uint16_t(usage.value);
                        // The page is looked up now and not when the usage was read, so a short
                        // usage gets the page in force at the main item.
                        field.usages.push_back({pageOf(usage, globals.usagePage), id, id, false});
                    }
                    if (r < locals.ranges.size()) {
                        const auto &[min, max] = locals.ranges[r];
                        const uint16_t low = uint16_t(min.value);
                        const uint16_t high = uint16_t(max.value);
                        if (high < low)
                            return std::nullopt;
                        field.usages.push_back({pageOf(min, globals.usagePage), low, high, true});
                    }
                }
                // Each kind and ID has its own running position, which the map starts at 0. The ID
                // byte is counted even for unnumbered reports, matching the reports handed in and
                // out. Example: five 1-bit controls and then one 3-bit field start at bits 8 and
                // 13, and the next field at 16.
                int &bit = nextBit[{tag, field.reportId}];
                if (bit == 0)
                    bit = 8;  // after the report ID byte
                field.bitOffset = bit;
                bit += field.reportSize * field.reportCount;
                if (bit > kMaxReportBits)
                    return std::nullopt;
                // Empty fields are not kept, but constant padding is: it still counts towards the
                // report's length.
                if (field.reportSize > 0 && field.reportCount > 0)
                    descriptor.fields_.push_back(std::move(field));
                break;
            }
            case Collection:
                if (++depth > 64)
                    return std::nullopt;
                // The first collection opened is necessarily a top-level one, so its usage
                // describes the device. Nested collections are included in the count. Without a
                // usage here both values stay 0.
                if (descriptor.collections_++ == 0 && !locals.usages.empty()) {
                    descriptor.usagePage_ = pageOf(locals.usages.front(), globals.usagePage);
                    descriptor.usage_ = uint16_t(locals.usages.front().value);
                }
                break;
            case EndCollection:
                if (--depth < 0)
                    return std::nullopt;
                break;
            default:
                return std::nullopt;
            }
            // Every main item ends the local state, collections included; otherwise a collection's
            // usage would turn up in the first field inside it.
            locals = {};
        } else if (type == 1) {  // global
            switch (tag) {
            case UsagePage: globals.usagePage = uint16_t(value); break;
            case LogicalMin: globals.logicalMin = signedValue(value, size); break;
            // Depends on the minimum in force at this point: the single byte 0xFF becomes 255
            // after a minimum of 0, but -1 after a minimum of -127.
            case LogicalMax:
                // A maximum written in too few bytes to be positive still is, when the minimum is not negative.
                globals.logicalMax = globals.logicalMin >= 0 ? int64_t(value) : signedValue(value, size);
                break;
            // Kept just past the limit, never wrapped negative: a main item using
            // a larger size or count is refused.
            case ReportSize: globals.reportSize = int(std::min<uint32_t>(value, kMaxReportSize + 1)); break;
            case ReportCount: globals.reportCount = int(std::min<uint32_t>(value, kMaxReportCount + 1)); break;
            case ReportId:
                if (value == 0 || value > 255)
                    return std::nullopt;
                globals.reportId = uint8_t(value);
                break;
            case Push:
                if (stack.size() >= kMaxStackDepth)
                    return std::nullopt;
                stack.push_back(globals);
                break;
            case Pop:
                if (stack.empty())
                    return std::nullopt;
                globals = stack.back();
                stack.pop_back();
                break;
            default:
                break;  // physical range, units: not needed here
            }
        } else if (type == 2) {  // local
            // Only a usage written in four bytes carries its own page in the upper half.
            const LocalUsage usage{value, size == 4};
            switch (tag) {
            case Usage: locals.usages.push_back(usage); break;
            case UsageMin: locals.min = usage; break;
            case UsageMax: locals.max = usage; break;
            default: break;  // designators, strings, delimiters
            }
            // The range is filed at the current end of usages, which keeps its place among the
            // single usages.
            if (locals.min && locals.max) {
                locals.ranges.emplace_back(*locals.min, *locals.max);
                locals.rangePositions.push_back(int(locals.usages.size()));
                locals.min.reset();
                locals.max.reset();
            }
        } else {
            return std::nullopt;  // reserved item type
        }
    }
    // A report ID, once used, must be used by every report.
    if (idSeen && unnumberedSeen)
        return std::nullopt;
    descriptor.usesReportIds_ = idSeen;
    return descriptor;
}

// The end of the field reaching furthest, in bits, with the ID byte counted. 0 means that no field
// has this kind and ID, which usagesOn() uses to recognise an unknown report.
int HidReportDescriptor::reportBits(HidReportKind kind, uint8_t reportId) const
{
    int bits = 0;
    for (const Field &field : fields_) {
        if (field.kind == kind && field.reportId == reportId)
            bits = std::max(bits, field.bitOffset + field.reportSize * field.reportCount);
    }
    return bits;
}

int HidReportDescriptor::reportLength(HidReportKind kind, uint8_t reportId) const
{
    // Rounds up to whole bytes: 13 bits take 2 bytes.
    return (reportBits(kind, reportId) + 7) / 8;
}

int HidReportDescriptor::reportLength(HidReportKind kind) const
{
    int bits = 0;
    for (const Field &field : fields_) {
        if (field.kind == kind)
            bits = std::max(bits, reportBits(kind, field.reportId));
    }
    return (bits + 7) / 8;
}

// One entry per usage or range as written, not per bit. A button field without usages adds
// nothing, and constant fields are padding and left out.
std::vector<HidButtonCaps> HidReportDescriptor::buttonCaps(HidReportKind kind) const
{
    std::vector<HidButtonCaps> caps;
    for (const Field &field : fields_) {
        if (field.kind != kind || !field.isButton())
            continue;
        for (const UsageRange &range : field.usages)
            caps.push_back({range.page, field.reportId, range.isRange, !field.relative, range.min, range.max});
    }
    return caps;
}

// A range counts as one here, whereas dataIndexCount() counts every usage in it: for a range of 1
// to 8, that is 1 against 8. A field without usages still counts as one in both.
int HidReportDescriptor::valueCapsCount(HidReportKind kind) const
{
    int count = 0;
    for (const Field &field : fields_) {
        if (field.kind == kind && !field.constant && !field.isButton())
            count += std::max<int>(1, int(field.usages.size()));
    }
    return count;
}

int HidReportDescriptor::dataIndexCount(HidReportKind kind) const
{
    int count = 0;
    for (const Field &field : fields_) {
        if (field.kind == kind && !field.constant)
            count += std::max(1, field.usageCount());
    }
    return count;
}

// Bits are numbered from the lowest bit of each byte upwards, and a value may cross bytes.
// Example: offset 13 with size 3 reads the top three bits of byte 1. The size must not exceed 32,
// which parse() ensures for report fields.
uint32_t HidReportDescriptor::readBits(const QByteArray &report, int offset, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        const int bit = offset + i;
        if (uint8_t(report[bit / 8]) & (1u << (bit % 8)))
            value |= 1u << i;
    }
    return value;
}

// Sets and clears only the bits of the given span, so neighbouring controls in the same byte keep
// their state.
void HidReportDescriptor::writeBits(QByteArray &report, int offset, int size, uint32_t value)
{
    for (int i = 0; i < size; ++i) {
        const int bit = offset + i;
        const uint8_t mask = uint8_t(1u << (bit % 8));
        if (value & (1u << i))
            report[bit / 8] = char(uint8_t(report[bit / 8]) | mask);
        else
            report[bit / 8] = char(uint8_t(report[bit / 8]) & ~mask);
    }
}

HidUsages HidReportDescriptor::usagesOn(HidReportKind kind, uint16_t page, const QByteArray &report,
                                        int maxUsages) const
{
    HidUsages result;
    if (report.isEmpty())
        return {{}, kInvalidReportLength};
    const uint8_t id = uint8_t(report[0]);
    // An unknown ID is reported before a short report, since without a known layout there is no
    // length to compare with. After both checks every field of this report lies inside the given
    // bytes.
    const int bits = reportBits(kind, id);
    if (bits == 0)
        return {{}, kIncompatibleReportId};
    if (report.size() * 8 < bits)
        return {{}, kInvalidReportLength};
    bool pageFound = false;
    for (const Field &field : fields_) {
        if (field.kind != kind || field.reportId != id || !field.isButton())
            continue;
        for (int slot = 0; slot < field.reportCount; ++slot) {
            const int offset = field.bitOffset + slot * field.reportSize;
            const uint32_t raw = readBits(report, offset, field.reportSize);
            std::optional<UsageRange> usage;
            // In a variable field each slot is one control and its position names the usage. In an
            // array each slot holds a number that selects a usage from the list.
            if (field.variable) {
                usage = field.usageAt(slot);
                if (usage && usage->page == page)
                    pageFound = true;
                // Checked after the page, so that a report with all buttons off gives an empty
                // list and not kUsageNotFound.
                if (!raw)
                    continue;
            } else {
                for (const UsageRange &range : field.usages)
                    pageFound = pageFound || range.page == page;
                int64_t value = raw;
                // With a negative minimum the raw bits are a signed number and need sign
                // extension: 0xF in a 4-bit slot is 15 - 16 = -1. A 32-bit slot is simply
                // reinterpreted.
                if (field.logicalMin < 0 && field.reportSize < 32 && (raw >> (field.reportSize - 1)) & 1)
                    value -= int64_t(1) << field.reportSize;
                else if (field.logicalMin < 0 && field.reportSize == 32)
                    value = int32_t(raw);
                if (value < field.logicalMin || value > field.logicalMax)
                    continue;  // the null value: no button
                // The list position counts from the logical minimum. With limits 1 to 8, a slot
                // holding 3 selects index 2, the third usage, while 0 was passed over above as no
                // button.
                usage = field.usageAt(int(value - field.logicalMin));
            }
            if (!usage || usage->page != page)
                continue;
            // A usage pressed in several slots is listed once and does not use up maxUsages again.
            if (std::find(result.usages.begin(), result.usages.end(), usage->min) != result.usages.end())
                continue;
            // Too many usages give an error with an empty list, never a partial one.
            if (int(result.usages.size()) >= maxUsages)
                return {{}, kBufferTooSmall};
            result.usages.push_back(usage->min);
        }
    }
    if (!pageFound)
        return {{}, kUsageNotFound};
    return result;
}

// Places each usage in the first field that can take it and leaves whatever is already on as it
// is. Usages are written one by one, so after a false result the report may already hold the
// earlier ones.
bool HidReportDescriptor::setUsages(HidReportKind kind, uint16_t page, const std::vector<uint16_t> &usages,
                                    QByteArray &report) const
{
    if (report.isEmpty() || report.size() * 8 < reportBits(kind, uint8_t(report[0])))
        return false;
    const uint8_t id = uint8_t(report[0]);
    for (uint16_t wanted : usages) {
        bool placed = false;
        for (const Field &field : fields_) {
            if (placed)
                break;
            if (field.kind != kind || field.reportId != id || !field.isButton())
                continue;
            if (field.variable) {
                for (int slot = 0; slot < field.reportCount && !placed; ++slot) {
                    const std::optional<UsageRange> usage = field.usageAt(slot);
                    if (usage && usage->page == page && usage->min == wanted) {
                        // A variable button field has 1-bit slots by the definition of isButton(),
                        // so the slot number is also the bit distance.
                        writeBits(report, field.bitOffset + slot, 1, 1);
                        placed = true;
                    }
                }
                continue;
            }
            // An array: the usage's index goes into the first empty slot.
            for (int index = 0; index < field.usageCount() && !placed; ++index) {
                const std::optional<UsageRange> usage = field.usageAt(index);
                if (!usage || usage->page != page || usage->min != wanted)
                    continue;
                // The reverse of the decoding in usagesOn(): with a logical minimum of 1, the
                // usage at index 2 is stored as 3. A value above the maximum does not belong to
                // this field, and the next field is tried.
                const int64_t value = field.logicalMin + index;
                if (value > field.logicalMax)
                    break;
                for (int slot = 0; slot < field.reportCount; ++slot) {
                    const int offset = field.bitOffset + slot * field.reportSize;
                    // A slot whose bits are all 0 counts as free. If every slot is taken, nothing
                    // is written and the search goes on with the next field.
                    if (readBits(report, offset, field.reportSize) == 0) {
                        writeBits(report, offset, field.reportSize, uint32_t(value));
                        placed = true;
                        break;
                    }
                }
                break;
            }
        }
        // Reached without a place when no field of this report lists the usage, or when the arrays
        // listing it are full.
        if (!placed)
            return false;
    }
    return true;
}
