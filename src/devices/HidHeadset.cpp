/*
 * Connects a telephony headset to the UI through hidapi. open() enumerates the HID devices, lets
 * TelephonyHeadset choose one, reads its report descriptor, discards old reports, attaches the
 * headset logic with a function for writing reports, and only then starts the timer. Each timer
 * tick reads at most one input report and passes it on to handleReport(). device_ is the state
 * shared by all of this: it is null whenever nothing is open, and poll(), close() and the write
 * function test it first.
 */
#include "devices/HidHeadset.h"

#include "app/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <hidapi/hidapi.h>

#include <vector>

namespace {

constexpr int kPollMs = 200;
// Reports waiting from before the device was opened; more than a queue holds.
constexpr int kMaxQueuedReports = 256;

void log(const QString &text)
{
    Log::write(3, "Hid", text);
}

QString wide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// Gives nothing when the path is not a hidraw node or the file cannot be opened or parsed; open()
// then gives up on the device.
std::optional<HidReportDescriptor> readDescriptor(const QString &devicePath)
{
    const QString path = HidHeadset::descriptorPath(devicePath);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return HidReportDescriptor::parse(file.read(4096));
}

}  // namespace

HidHeadset::HidHeadset(HeadsetActions &actions, QObject *parent) : QObject(parent), headset_(actions)
{
    pollTimer_.setInterval(kPollMs);
    connect(&pollTimer_, &QTimer::timeout, this, &HidHeadset::poll);
}

HidHeadset::~HidHeadset()
{
    // The lamps are left as they are here; turning them off takes a close(true) beforehand.
    close(false);
}

// Example: /dev/hidraw3 gives /sys/class/hidraw/hidraw3/device/report_descriptor. A path of
// another form gives an empty string.
QString HidHeadset::descriptorPath(const QString &devicePath)
{
    static const QRegularExpression hidraw(QStringLiteral("^/dev/(hidraw[0-9]+)$"));
    const QRegularExpressionMatch match = hidraw.match(devicePath);
    if (!match.hasMatch())
        return {};
    return QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(match.captured(1));
}

void HidHeadset::open()
{
    if (device_) {
        log(QStringLiteral("Device already opened"));
        return;
    }
    hid_device_info *found = hid_enumerate(0, 0);
    // The two lists run in parallel, so the index chooseDevice() returns for interfaces also finds
    // the entry in devices.
    std::vector<const hid_device_info *> devices;
    std::vector<std::pair<uint16_t, uint16_t>> interfaces;
    for (const hid_device_info *info = found; info; info = info->next) {
        log(QString::asprintf("Device Found %04hx:%04hx (usage: %04hx:%04hx)", info->vendor_id, info->product_id,
                              info->usage_page, info->usage));
        log(QStringLiteral("  Manufacturer: %1").arg(wide(info->manufacturer_string)));
        log(QStringLiteral("  Product:      %1").arg(wide(info->product_string)));
        devices.push_back(info);
        interfaces.emplace_back(info->usage_page, info->usage);
    }
    const int chosen = TelephonyHeadset::chooseDevice(interfaces);
    if (chosen < 0) {
        hid_free_enumeration(found);
        log(QStringLiteral("Telephony Device not found"));
        return;
    }
    const hid_device_info &info = *devices[size_t(chosen)];
    log(QString::asprintf("Device Selected %04hx:%04hx (usage: %04hx:%04hx)", info.vendor_id, info.product_id,
                          info.usage_page, info.usage));
    // Path and usages are copied out because info points into the enumeration list, which is freed
    // just below.
    const QString path = QString::fromLocal8Bit(info.path);
    const uint16_t usagePage = info.usage_page;
    const uint16_t usage = info.usage;
    hid_free_enumeration(found);

    // hidraw opens shared; there is no exclusive access to ask for first.
    const std::optional<HidReportDescriptor> descriptor = readDescriptor(path);
    // Without a descriptor the device is not even opened: report lengths and button positions
    // would be unknown.
    hid_device *device = descriptor ? hid_open_path(path.toLocal8Bit().constData()) : nullptr;
    if (!device) {
        log(QStringLiteral("hid_open_path() returned error"));
        return;
    }
    device_ = device;
    usesReportIds_ = descriptor->usesReportIds();
    inputLength_ = descriptor->reportLength(HidReportKind::Input);
    const auto counts = [&descriptor](HidReportKind kind) {
        return QString::asprintf("%d %d %d", int(descriptor->buttonCaps(kind).size()), descriptor->valueCapsCount(kind),
                                 descriptor->dataIndexCount(kind));
    };
    log(QString::asprintf("Device Opened %02hhx %02hhx /iof-rl %d %d %d /nlc %d", uint8_t(usagePage), uint8_t(usage),
                          inputLength_, descriptor->reportLength(HidReportKind::Output),
                          descriptor->reportLength(HidReportKind::Feature), descriptor->collectionCount())
        + QStringLiteral(" /ni-bvd %1 /no-bvd %2 /nf-bvd %3")
              .arg(counts(HidReportKind::Input), counts(HidReportKind::Output), counts(HidReportKind::Feature)));
    // Must come before the flush below, whose loop ends when a read finds nothing; a blocking read
    // would hang the UI thread there instead.
    hid_set_nonblocking(device_, 1);

    // Presses from before the phone was listening are not acted upon.
    std::vector<unsigned char> buffer(size_t(std::max(inputLength_, 1)));
    for (int i = 0; i < kMaxQueuedReports; ++i) {
        const int size = hid_read(device_, buffer.data(), buffer.size());
        if (size < 0)
            log(QStringLiteral("FlushQueue failed"));
        if (size <= 0)
            break;
    }
    // The write function reports failure once device_ is null, and also when hidapi returns a
    // negative count.
    headset_.attach(*descriptor, [this](const QByteArray &report) {
        return device_
            && hid_write(device_, reinterpret_cast<const unsigned char *>(report.constData()), size_t(report.size())) >= 0;
    });
    pollTimer_.start();
}

void HidHeadset::close(bool resetLamps)
{
    if (!device_)
        return;
    pollTimer_.stop();
    // Detaching comes before hid_close() because resetting the lamps needs the write function,
    // which works only while device_ is still set.
    headset_.detach(resetLamps);
    hid_close(device_);
    device_ = nullptr;
}

void HidHeadset::poll()
{
    if (!device_)
        return;
    // A device that numbers no reports leaves the ID byte out; it goes back in as 0.
    QByteArray report(std::max(inputLength_, 1), '\0');
    // Example: with inputLength_ 3 and no report IDs, two bytes are read to position 1, byte 0
    // stays 0, and the size of 2 becomes 3 after truncation.
    const int skip = usesReportIds_ ? 0 : 1;
    const int size = hid_read(device_, reinterpret_cast<unsigned char *>(report.data()) + skip,
                              size_t(report.size() - skip));
    if (size == 0)
        return;
    if (size < 0) {
        log(QStringLiteral("hid_read() returned error"));
        // A failed read is taken as the device being gone, so no lamp report is attempted. This
        // also stops the timer; polling resumes only after another open().
        close(false);
        return;
    }
    report.truncate(size + skip);
    headset_.handleReport(report);
}
