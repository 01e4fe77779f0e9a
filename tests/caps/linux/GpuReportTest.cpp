/*
 * Checks the text form of a GpuReport in both directions. The exact text is pinned first, then
 * reports are formatted, parsed and compared again, and last come near misses that ParseGpuReport
 * must refuse. The text has a header line, one line for each driver type in fixed order, and an
 * end line.
 */
#include "caps/linux/GpuReport.h"

#include <gtest/gtest.h>

using caps::DriverType;
using caps::FormatGpuReport;
using caps::GpuReport;
using caps::ParseGpuReport;

namespace {

GpuReport SoftwareOnly()
{
    GpuReport report;
    report[DriverType::Software] = {true, {4, 2}};
    return report;
}

TEST(GpuReport, TextLooksLikeThis)
{
    EXPECT_EQ(FormatGpuReport(SoftwareOnly()),
              "skarvane-gpu-probe 1\n"
              "hardware none\n"
              "software device 4 2\n"
              "reference none\n"
              "end\n");
}

TEST(GpuReport, ReadsBackWhatItWrites)
{
    GpuReport everyType;
    // 4294967295 is the largest 32-bit count and must survive the round trip; the rejected texts
    // below hold the next number up.
    everyType[DriverType::Hardware] = {true, {8, 4, 2, 4294967295u}};
    // A device without counts must stay distinct from no device at all.
    everyType[DriverType::Software] = {true, {}};
    everyType[DriverType::Reference] = {true, {1}};
    for (const GpuReport& report : {GpuReport{}, SoftwareOnly(), everyType}) {
        const std::string text = FormatGpuReport(report);
        SCOPED_TRACE(text);
        const auto parsed = ParseGpuReport(text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(FormatGpuReport(*parsed), text);
        // Equal texts alone would not show a value that both formatting and parsing lose, so the
        // fields are compared with the original too.
        for (DriverType type : {DriverType::Hardware, DriverType::Software, DriverType::Reference}) {
            EXPECT_EQ((*parsed)[type].deviceMade, report[type].deviceMade);
            EXPECT_EQ((*parsed)[type].sampleCounts, report[type].sampleCounts);
        }
    }
}

TEST(GpuReport, AnythingElseIsRejected)
{
    const std::string head = "skarvane-gpu-probe 1\n";
    const std::string tail = "reference none\nend\n";
    const std::string good = head + "hardware none\nsoftware device 4\n" + tail;
    // The unedited text must parse; otherwise the edited ones below could be refused for some
    // other reason.
    ASSERT_TRUE(ParseGpuReport(good));

    // The entry with a zero byte passes its length, 21 + 15 + 14 = 50, because a string built from
    // the bare literal would end at that byte.
    const std::string rejected[] = {
        "",
        "garbage\n",
        good.substr(0, good.size() - 1),                       // no final newline
        good.substr(0, good.size() - 4),                       // no end marker
        good + "end\n",                                        // more after the end
        "skarvane-gpu-probe 2\nhardware none\nsoftware device 4\n" + tail,
        head + "software device 4\nhardware none\n" + tail,    // out of order
        head + "hardware none\n" + tail,                       // a type missing
        head + "hardware none\nhardware none\nsoftware none\n" + tail,
        head + "hardware none\nsoftware maybe\n" + tail,
        head + "hardware none\nsoftware none 4\n" + tail,
        head + "hardware none\nsoftware\n" + tail,
        head + "hardware none\nsoftware device 0\n" + tail,
        head + "hardware none\nsoftware device -4\n" + tail,
        head + "hardware none\nsoftware device +4\n" + tail,
        head + "hardware none\nsoftware device 4x\n" + tail,
        head + "hardware none\nsoftware device 4294967296\n" + tail,
        head + "hardware none\nsoftware device  4\n" + tail,   // empty word
        head + "hardware none\nsoftware device 4 \n" + tail,
        "skarvane-gpu-probe 1\r\nhardware none\r\nsoftware device 4\r\nreference none\r\nend\r\n",
        std::string("skarvane-gpu-probe 1\nhardware none\0\nsoftware none\n", 50) + tail,
    };
    for (const std::string& text : rejected) {
        // PrintToString escapes line ends and the zero byte, so the trace shows which text was
        // taken.
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(ParseGpuReport(text));
    }
}

} // namespace
