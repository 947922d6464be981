/*
 * Checks what HidReportDescriptor makes of HID descriptors given as raw bytes: the report lengths
 * and button lists it derives, the usages it reads out of input reports, and the bits or array
 * codes it writes into output reports. Each test parses its descriptor afresh, so no state passes
 * from one case to the next. The sample descriptors come from HeadsetDescriptors.h, and the
 * expected values depend on their exact layout. The last table holds byte strings that parse must
 * refuse.
 */
#include "devices/HidReportDescriptor.h"
#include "devices/HeadsetDescriptors.h"

#include <gtest/gtest.h>

// GoogleTest finds this by argument lookup and prints readable caps when a comparison fails. The
// cast makes the report ID come out as a number even if its type is a character type.
void PrintTo(const HidButtonCaps &caps, std::ostream *out)
{
    *out << "{page " << caps.usagePage << " id " << int(caps.reportId) << (caps.isRange ? " range " : " ")
         << caps.usageMin << ".." << caps.usageMax << (caps.isAbsolute ? " abs}" : " rel}");
}

namespace {

// HID usage pages. A usage has a meaning only together with its page: 0x20 on page 0x0B is the
// hook switch, 0x09 on page 0x08 the mute lamp.
constexpr uint16_t kTelephony = 0x0B;
constexpr uint16_t kLed = 0x08;

// One descriptor with what parse must derive from it. The button lists are compared element by
// element, so their order counts too.
struct DescriptorShape {
    const char *name;
    QByteArray descriptor;
    uint16_t usagePage, usage;
    int collections;
    // Bytes per report, with the leading report ID byte counted even for a device without report
    // IDs: one byte of buttons gives 2. 0 means that there is no report of that kind.
    int inputLength, outputLength, featureLength;
    // Each entry reads page, report ID, isRange, isAbsolute, first usage, last usage. {kTelephony,
    // 1, true, true, 0x20, 0x2F} is thus an absolute range of 16 usages, while a single button
    // repeats its usage at both ends.
    std::vector<HidButtonCaps> inputButtons;
    std::vector<HidButtonCaps> outputButtons;
};

void PrintTo(const DescriptorShape &shape, std::ostream *out)
{
    *out << shape.name;
}

class DescriptorShapes : public testing::TestWithParam<DescriptorShape> {};

TEST_P(DescriptorShapes, ReportLengthsAndButtonsComeOutOfTheDescriptor)
{
    const DescriptorShape &shape = GetParam();
    const std::optional<HidReportDescriptor> parsed = HidReportDescriptor::parse(shape.descriptor);
    // Stops here on a failed parse, as the lines below dereference the optional.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->usagePage(), shape.usagePage);
    EXPECT_EQ(parsed->usage(), shape.usage);
    EXPECT_EQ(parsed->collectionCount(), shape.collections);
    EXPECT_EQ(parsed->reportLength(HidReportKind::Input), shape.inputLength);
    EXPECT_EQ(parsed->reportLength(HidReportKind::Output), shape.outputLength);
    EXPECT_EQ(parsed->reportLength(HidReportKind::Feature), shape.featureLength);
    EXPECT_EQ(parsed->buttonCaps(HidReportKind::Input), shape.inputButtons);
    EXPECT_EQ(parsed->buttonCaps(HidReportKind::Output), shape.outputButtons);
}

// The name generator labels each case by its name field; GoogleTest needs these names unique and
// made of letters, digits and underscores. OfficeHeadset has page 0x0C although its report 2
// carries telephony buttons, so buttonCaps can hold other pages than usagePage() tells.
INSTANTIATE_TEST_SUITE_P(
    Headsets, DescriptorShapes,
    testing::Values(
        DescriptorShape{"OfficeHeadset", officeHeadset(), 0x0C, 0x01, 2, 2, 2, 9,
                        {{0x0C, 1, false, true, 0xE9, 0xE9}, {0x0C, 1, false, true, 0xEA, 0xEA},
                         {kTelephony, 2, false, true, 0x20, 0x20}, {kTelephony, 2, false, false, 0x2F, 0x2F},
                         {kTelephony, 2, false, false, 0x24, 0x24}, {kTelephony, 2, false, false, 0x21, 0x21}},
                        {{kLed, 3, false, true, 0x17, 0x17}, {kLed, 3, false, true, 0x09, 0x09},
                         {kLed, 3, false, true, 0x18, 0x18}, {kLed, 4, false, true, 0x2A, 0x2A}}},
        DescriptorShape{"OneButtonHeadset", oneButtonHeadset(), kTelephony, 0x05, 1, 2, 2, 0,
                        {{kTelephony, 0, false, false, 0x20, 0x20}, {kTelephony, 0, false, false, 0x2F, 0x2F}},
                        {{kLed, 0, false, true, 0x17, 0x17}, {kLed, 0, false, true, 0x09, 0x09},
                         {kLed, 0, false, true, 0x18, 0x18}, {kLed, 0, false, true, 0x2A, 0x2A}}},
        DescriptorShape{"ArrayHandset", arrayHandset(), kTelephony, 0x04, 1, 5, 5, 0,
                        {{kTelephony, 1, true, true, 0x20, 0x2F}, {kTelephony, 1, true, true, 0xB0, 0xBB}},
                        {{kLed, 1, false, true, 0x17, 0x17}, {kLed, 1, false, true, 0x18, 0x18},
                         {kLed, 1, false, true, 0x09, 0x09}, {kLed, 1, false, true, 0x2A, 0x2A}}},
        DescriptorShape{"HeadsetWithoutLamps", headsetWithoutLamps(), kTelephony, 0x05, 1, 2, 5, 0,
                        {{kTelephony, 1, false, true, 0x20, 0x20}, {kTelephony, 1, false, true, 0x2F, 0x2F}},
                        {}}),
    [](const testing::TestParamInfo<DescriptorShape> &info) { return info.param.name; });

struct InputCase {
    const char *name;
    QByteArray descriptor;
    QByteArray report;
    // Compared in order. Single-bit buttons come in the order of the descriptor, so 0x0F gives
    // 0x20, 0x2F, 0x24, 0x21 and is not sorted by number.
    std::vector<uint16_t> telephonyUsages;
    // 0 for a report that could be decoded, even when no button is on; otherwise the reason for
    // the refusal, with an empty usage list.
    uint16_t error;
};

void PrintTo(const InputCase &c, std::ostream *out)
{
    *out << c.name;
}

class InputReports : public testing::TestWithParam<InputCase> {};

TEST_P(InputReports, TelephonyButtonsThatAreOn)
{
    const InputCase &c = GetParam();
    const std::optional<HidReportDescriptor> parsed = HidReportDescriptor::parse(c.descriptor);
    ASSERT_TRUE(parsed);
    const HidUsages result = parsed->usagesOn(HidReportKind::Input, kTelephony, c.report, 32);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.usages, c.telephonyUsages);
}

// In the array handset a slot holds a one-based code into its usage range, and 0 means empty: code
// 0x05 is 0x20 + 5 - 1 = 0x24, and code 0x10 is 0x2F. The third slot uses the 0xB0 range, so 0x01
// there is 0xB0. Code 0x11 is one past the 16 usages and is dropped without an error. In the
// office headset report 1 exists but has no telephony button, while report 7 does not exist, which
// gives two different errors.
INSTANTIATE_TEST_SUITE_P(
    Headsets, InputReports,
    testing::Values(
        InputCase{"OfficeHookUp", officeHeadset(), bytes({0x02, 0x01}), {0x20}, 0},
        InputCase{"OfficeHookMuteRedialFlash", officeHeadset(), bytes({0x02, 0x0F}), {0x20, 0x2F, 0x24, 0x21}, 0},
        InputCase{"OfficePaddingIgnored", officeHeadset(), bytes({0x02, 0xF0}), {}, 0},
        InputCase{"OfficeVolumeReportHasNoTelephony", officeHeadset(), bytes({0x01, 0x01}), {},
                  HidReportDescriptor::kUsageNotFound},
        InputCase{"OfficeUnknownReportId", officeHeadset(), bytes({0x07, 0x01}), {},
                  HidReportDescriptor::kIncompatibleReportId},
        InputCase{"OfficeShortReport", officeHeadset(), bytes({0x02}), {}, HidReportDescriptor::kInvalidReportLength},
        InputCase{"OneButtonMute", oneButtonHeadset(), bytes({0x00, 0x02}), {0x2F}, 0},
        InputCase{"ArrayHookAndRedial", arrayHandset(), bytes({0x01, 0x01, 0x05, 0x00, 0x00}), {0x20, 0x24}, 0},
        InputCase{"ArrayMuteAndKeypadDigit", arrayHandset(), bytes({0x01, 0x00, 0x10, 0x01, 0x00}), {0x2F, 0xB0}, 0},
        InputCase{"ArrayOutOfRangeCode", arrayHandset(), bytes({0x01, 0x11, 0x00, 0x00, 0x00}), {}, 0}),
    [](const testing::TestParamInfo<InputCase> &info) { return info.param.name; });

TEST(HidReportDescriptor, LampUsagesAreSetBitByBitAndInArraySlots)
{
    const std::optional<HidReportDescriptor> office = HidReportDescriptor::parse(officeHeadset());
    ASSERT_TRUE(office);
    // The first byte picks the output report. Report 3 declares 0x17, 0x09 and 0x18 as bits 0 to
    // 2, so 0x09 and 0x18 make 0x02 + 0x04 = 0x06.
    QByteArray report = bytes({0x03, 0x00});
    EXPECT_TRUE(office->setUsages(HidReportKind::Output, kLed, {0x09, 0x18}, report));
    EXPECT_EQ(report, bytes({0x03, 0x06}));
    // On-Line lives in report 4, not in report 3.
    EXPECT_FALSE(office->setUsages(HidReportKind::Output, kLed, {0x2A}, report));

    const std::optional<HidReportDescriptor> handset = HidReportDescriptor::parse(arrayHandset());
    ASSERT_TRUE(handset);
    // Here the lamps are array codes, one-based in the order of declaration: 0x17 is 1, 0x18 is 2,
    // 0x09 is 3, 0x2A is 4. Slots fill in the order of the request, so 0x2A, 0x17, 0x09 become 4,
    // 1, 3 and the last slot stays 0.
    report = bytes({0x01, 0x00, 0x00, 0x00, 0x00});
    EXPECT_TRUE(handset->setUsages(HidReportKind::Output, kLed, {0x2A, 0x17, 0x09}, report));
    EXPECT_EQ(report, bytes({0x01, 0x04, 0x01, 0x03, 0x00}));
}

TEST(HidReportDescriptor, ExtendedUsagesPushPopAndLongItems)
{
    // Push saves the global items and pop brings that copy back. The logical range, size and count
    // set in between are lost with it, which is why they are given again before the first Input
    // item. The two buttons take one bit each, and six constant bits fill up the byte.
    const QByteArray descriptor = bytes({
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01,
        0xA4,                                      // push: Consumer page
        0x05, 0x0B, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01,
        0xB4,                                      // pop: the page is Consumer again
        0x0B, 0x20, 0x00, 0x0B, 0x00,              // usage 0x000B0020: Hook Switch, page in the item
        0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x06,
        0xFE, 0x02, 0x10, 0xAA, 0xBB,              // a long item, skipped
        0x09, 0xE9, 0x81, 0x02,                    // a Consumer usage after the pop
        0x95, 0x06, 0x81, 0x03, 0xC0,
    });
    const std::optional<HidReportDescriptor> parsed = HidReportDescriptor::parse(descriptor);
    ASSERT_TRUE(parsed);
    const std::vector<HidButtonCaps> caps = parsed->buttonCaps(HidReportKind::Input);
    ASSERT_EQ(caps.size(), 2u);
    // Bit 2 of the Input item's 0x06 makes this button relative; the 0x02 of the next one leaves
    // it absolute. The constant padding yields no entry.
    EXPECT_EQ(caps[0], (HidButtonCaps{kTelephony, 1, false, false, 0x20, 0x20}));
    EXPECT_EQ(caps[1], (HidButtonCaps{0x0C, 1, false, true, 0xE9, 0xE9}));
    // 0x03 sets both bits, but usagesOn filters by page, so the Consumer usage 0xE9 is left out.
    EXPECT_EQ(parsed->usagesOn(HidReportKind::Input, kTelephony, bytes({0x01, 0x03}), 32).usages,
              std::vector<uint16_t>{0x20});
}

class MalformedDescriptors : public testing::TestWithParam<QByteArray> {};

TEST_P(MalformedDescriptors, AreRefused)
{
    EXPECT_FALSE(HidReportDescriptor::parse(GetParam()));
}

// In the half-numbered case the first Input comes before any report ID, yet a device numbers
// either all of its reports or none. The huge report asks for 0x7FFF fields of 8 bits, which is
// 32767 bytes. 0x90909090 does not fit a signed 32-bit integer, so a parser that kept it in an int
// would see a negative count or size. The long item claims 0x10 data bytes and has none.
INSTANTIATE_TEST_SUITE_P(
    Hostile, MalformedDescriptors,
    testing::Values(officeHeadset().left(officeHeadset().size() - 2),        // cut inside an item
                    bytes({0x05, 0x0B, 0xC0}),                               // end without collection
                    bytes({0xB4}),                                           // pop without push
                    bytes({0x85, 0x00}),                                     // report ID 0
                    bytes({0x75, 0x01, 0x95, 0x01, 0x81, 0x02, 0x85, 0x01, 0x81, 0x02}),  // IDs half used
                    bytes({0x75, 0x08, 0x96, 0xFF, 0x7F, 0x81, 0x02}),       // huge report
                    bytes({0x75, 0x40, 0x95, 0x01, 0x81, 0x02}),             // field wider than 32 bits
                    bytes({0x75, 0x01, 0x97, 0x90, 0x90, 0x90, 0x90, 0x81, 0x02}),  // count past 2^31
                    bytes({0x77, 0x90, 0x90, 0x90, 0x90, 0x95, 0x01, 0x81, 0x02}),  // size past 2^31
                    bytes({0xFE, 0x10, 0x00})));                              // long item past the end

}  // namespace
