// HID report descriptors from a device, and the reports it then sends: the
// first two bytes (little endian) tell where the descriptor ends and the
// report begins.

#include "FuzzInput.h"
#include "devices/HidReportDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t descriptorSize = std::min<size_t>(size_t(data[0] | data[1] << 8), size - 2);
    const QByteArray descriptorBytes = fuzzBytes(data + 2, descriptorSize);
    const std::optional<HidReportDescriptor> descriptor = HidReportDescriptor::parse(descriptorBytes);
    if (!descriptor)
        return 0;
    const QByteArray report = fuzzBytes(data + 2 + descriptorSize, size - 2 - descriptorSize);
    for (const HidReportKind kind : {HidReportKind::Input, HidReportKind::Output, HidReportKind::Feature}) {
        descriptor->buttonCaps(kind);
        descriptor->valueCapsCount(kind);
        descriptor->dataIndexCount(kind);
        for (const uint16_t page : {uint16_t(0x0B), uint16_t(0x08), uint16_t(0x09)}) {
            descriptor->usagesOn(kind, page, report, 16);
            QByteArray output(descriptor->reportLength(kind), '\0');
            if (!report.isEmpty() && !output.isEmpty())
                output[0] = report[0];
            descriptor->setUsages(kind, page, {0x17, 0x18, 0x20, 0x2A, 0x9E}, output);
        }
    }
    return 0;
}
