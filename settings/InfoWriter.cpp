#include "settings/InfoWriter.h"

#include <boost/property_tree/info_parser.hpp>

#include <cstddef>
#include <cstring>

namespace info = boost::property_tree::info_parser;

namespace {

constexpr std::size_t IndentWidth = 4;

// Counts what would be written, for InfoTextLength.
struct Length {
    std::size_t bytes = 0;
    Length& operator+=(const std::string& text)
    {
        bytes += text.size();
        return *this;
    }
    Length& operator+=(const char* text)
    {
        bytes += std::strlen(text);
        return *this;
    }
    Length& operator+=(char)
    {
        ++bytes;
        return *this;
    }
};

template <class Out>
void AppendQuoted(Out& out, const std::string& escaped)
{
    out += '"';
    out += escaped;
    out += '"';
}

// Boost 1.74's write_info_helper, with two quotes added:
// - a key starting with '#' would start its line and read as a directive
//   (#include opens any file the key names);
// - after a quoted key the reader takes a '\' as a line continuation and
//   rejects it, so data whose escaped form starts with '\' is quoted too.
template <class Out>
void AppendEntries(Out& out, const SettingsTree& node, std::size_t level)
{
    const std::string indent(level * IndentWidth, ' ');
    for (const auto& [rawKey, child] : node) {
        const std::string key = info::create_escapes(rawKey);
        const bool quotedKey = !info::is_simple_key(key) || key.front() == '#';
        out += indent;
        if (quotedKey)
            AppendQuoted(out, key);
        else
            out += key;

        if (!child.data().empty()) {
            const std::string data = info::create_escapes(child.data());
            out += ' ';
            if (!info::is_simple_data(data) || (quotedKey && data.front() == '\\'))
                AppendQuoted(out, data);
            else
                out += data;
            out += '\n';
        } else if (child.empty()) {
            out += " \"\"\n";
        } else {
            out += '\n';
        }

        if (!child.empty()) {
            out += indent;
            out += "{\n";
            AppendEntries(out, child, level + 1);
            out += indent;
            out += "}\n";
        }
    }
}

} // namespace

std::string InfoText(const SettingsTree& tree)
{
    // As in Boost, the root's own data has no place in the file.
    std::string out;
    AppendEntries(out, tree, 0);
    return out;
}

std::size_t InfoTextLength(const SettingsTree& tree)
{
    Length length;
    AppendEntries(length, tree, 0);
    return length.bytes;
}
