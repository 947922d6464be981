#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

enum class HidReportKind { Input, Output, Feature };

// A main item's on/off controls: one usage, or a range of usages.
struct HidButtonCaps {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
    bool isRange = false;
    bool isAbsolute = true;
    uint16_t usageMin = 0;  // the usage itself when not a range
    uint16_t usageMax = 0;

    bool operator==(const HidButtonCaps &) const = default;
};

// What decoding the usages of a report gave: the usages that are on, or an
// error code in the manner of the platform HID parsers.
struct HidUsages {
    std::vector<uint16_t> usages;
    uint16_t error = 0;  // 0 when the usages are valid
};

// A parsed HID report descriptor: the fields of every input, output and
// feature report, enough to read which buttons a report holds pressed and to
// build an output report with chosen lamps lit.
//
// Reports handed in and out always begin with the report ID byte, which is 0
// when the device numbers no reports (Linux leaves that byte out of reads
// from such a device; the caller puts it back).
class HidReportDescriptor {
public:
    static constexpr uint16_t kInvalidReportLength = 0x0003;
    static constexpr uint16_t kUsageNotFound = 0x0004;
    static constexpr uint16_t kBufferTooSmall = 0x0007;
    static constexpr uint16_t kIncompatibleReportId = 0x000A;

    // Nothing when the bytes are not a well-formed descriptor.
    static std::optional<HidReportDescriptor> parse(const QByteArray &bytes);

    // The first top-level collection's usage page and usage.
    uint16_t usagePage() const { return usagePage_; }
    uint16_t usage() const { return usage_; }
    int collectionCount() const { return collections_; }
    bool usesReportIds() const { return usesReportIds_; }

    // Bytes of the longest report of a kind, with the report ID byte; 0 when none.
    int reportLength(HidReportKind kind) const;
    // Bytes of one report, with its ID byte; 0 when the device has no such report.
    int reportLength(HidReportKind kind, uint8_t reportId) const;
    std::vector<HidButtonCaps> buttonCaps(HidReportKind kind) const;
    int valueCapsCount(HidReportKind kind) const;
    // The number of controls: one per usage of every button and value field.
    int dataIndexCount(HidReportKind kind) const;

    // The buttons of a page that a report holds on (at most maxUsages).
    HidUsages usagesOn(HidReportKind kind, uint16_t page, const QByteArray &report, int maxUsages) const;
    // Turns the usages on in a report whose first byte is its ID; false when
    // one of them is not in that report.
    bool setUsages(HidReportKind kind, uint16_t page, const std::vector<uint16_t> &usages, QByteArray &report) const;

private:
    struct UsageRange {
        uint16_t page = 0;
        uint16_t min = 0;
        uint16_t max = 0;
        bool isRange = false;
    };
    struct Field {
        HidReportKind kind = HidReportKind::Input;
        uint8_t reportId = 0;
        int bitOffset = 0;  // from the start of the report, its ID byte included
        int reportSize = 0;
        int reportCount = 0;
        bool constant = false;
        bool variable = false;
        bool relative = false;
        int64_t logicalMin = 0;
        int64_t logicalMax = 0;
        std::vector<UsageRange> usages;

        bool isButton() const { return !constant && (!variable || reportSize == 1); }
        int usageCount() const;
        // The usage at a position of the usage list; the last one repeats.
        std::optional<UsageRange> usageAt(int index) const;
    };

    int reportBits(HidReportKind kind, uint8_t reportId) const;
    static uint32_t readBits(const QByteArray &report, int offset, int size);
    static void writeBits(QByteArray &report, int offset, int size, uint32_t value);

    std::vector<Field> fields_;
    uint16_t usagePage_ = 0;
    uint16_t usage_ = 0;
    int collections_ = 0;
    bool usesReportIds_ = false;
};
