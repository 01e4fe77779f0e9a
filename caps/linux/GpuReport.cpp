/*
 * Turns a GpuReport into the lines a probe child sends through its pipe, and back. Both directions
 * walk DriverNames and share the marker constants, so a change to either alters writer and reader
 * together. Parsing is all or nothing: the first line or word that does not fit gives nullopt, not
 * a partly filled report.
 */
#include "caps/linux/GpuReport.h"

#include <charconv>
#include <utility>

namespace caps {

namespace {
constexpr std::string_view Header = "skarvane-gpu-probe 1";
constexpr std::string_view EndMarker = "end";
constexpr std::string_view NoDevice = "none";
constexpr std::string_view Device = "device";

// In the order the lines come.
constexpr std::array<std::pair<DriverType, std::string_view>, 3> DriverNames = {{
    {DriverType::Hardware, "hardware"},
    {DriverType::Software, "software"},
    {DriverType::Reference, "reference"},
}};

// Keeps empty pieces, so a doubled or trailing separator shows up as an empty word: "device 4 "
// gives "device", "4" and "", and ParseCount then refuses the last. The pieces are views into
// `text` and must not outlive its characters.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

// A sample count: plain decimal digits, not zero, within 32 bits.
std::optional<std::uint32_t> ParseCount(std::string_view word)
{
    std::uint32_t value = 0;
    const char* const end = word.data() + word.size();
    // Stops at the first character that is not a digit: "4x" reads as 4 but leaves `stop` short of
    // `end`, while a value beyond 32 bits sets `error`.
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (word.empty() || error != std::errc() || stop != end || value == 0)
        return std::nullopt;
    return value;
}
} // namespace

std::string FormatGpuReport(const GpuReport& report)
{
    std::string text(Header);
    text += '\n';
    for (const auto& [type, name] : DriverNames) {
        const DriverReport& driver = report[type];
        text += name;
        text += ' ';
        text += driver.deviceMade ? Device : NoDevice;
        if (driver.deviceMade) {
            // A count of 0 here would make ParseGpuReport refuse the whole message.
            for (std::uint32_t count : driver.sampleCounts) {
                text += ' ';
                text += std::to_string(count);
            }
        }
        text += '\n';
    }
    text += EndMarker;
    text += '\n';
    return text;
}

std::optional<GpuReport> ParseGpuReport(std::string_view text)
{
    // Without the final newline the child may have died mid-message.
    if (text.empty() || text.back() != '\n')
        return std::nullopt;
    // Left in place, the newline would make Split add an empty last line, and lines.back() would
    // not be the end marker.
    text.remove_suffix(1);
    const std::vector<std::string_view> lines = Split(text, '\n');
    if (lines.size() != DriverNames.size() + 2 || lines.front() != Header ||
        lines.back() != EndMarker)
        return std::nullopt;

    GpuReport report;
    for (std::size_t i = 0; i < DriverNames.size(); ++i) {
        const std::vector<std::string_view> words = Split(lines[i + 1], ' ');
        if (words.size() < 2 || words[0] != DriverNames[i].second)
            return std::nullopt;
        // The entry keeps its default, no device. "none" with words after it falls through to the
        // next check and is refused there.
        if (words[1] == NoDevice && words.size() == 2)
            continue;
        if (words[1] != Device)
            return std::nullopt;
        DriverReport& driver = report[DriverNames[i].first];
        driver.deviceMade = true;
        for (std::size_t w = 2; w < words.size(); ++w) {
            const auto count = ParseCount(words[w]);
            if (!count)
                return std::nullopt;
            driver.sampleCounts.push_back(*count);
        }
    }
    return report;
}

} // namespace caps
