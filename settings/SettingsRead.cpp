// Reading the settings file as the engine's tree library reads it, within
// bounds that no file can take it past.
#include "settings/SettingsFile.h"

#include "settings/InfoWriter.h"
#include "settings/PlainFile.h"
#include "settings/SettingsLimits.h"

#include <boost/property_tree/info_parser.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace pt = boost::property_tree;
namespace info = boost::property_tree::info_parser;

namespace {

// What one load has used of its limits, across the file and its includes.
struct LoadBudget {
    std::size_t bytes = 0;
    std::size_t entries = 0;
    std::size_t includes = 0;
    // Files being parsed, outermost first, to catch include loops.
    std::vector<std::filesystem::path> open;
};

[[noreturn]] void Unreadable(const std::string& why, const std::string& filename,
                             unsigned long line)
{
    throw pt::info_parser_error(why, filename, line);
}

// Reads a whole file the way the tree library reads it, stopping as soon
// as it would take the load past its byte budget. Anything but a plain
// file on a real file system is refused before a byte is read. Returns
// false when the file cannot be opened.
bool ReadBounded(const std::string& name, LoadBudget& budget, std::string& text,
                 const std::string& reportFile, unsigned long reportLine)
{
    PlainFile file;
    switch (file.Open(name)) {
    case PlainFile::Status::Opened:
        break;
    case PlainFile::Status::CannotOpen:
        return false;
    case PlainFile::Status::NotPlain:
        Unreadable("not a plain file: " + name, reportFile, reportLine);
    case PlainFile::Status::PseudoFileSystem:
        Unreadable("a file of the system, not of settings: " + name, reportFile, reportLine);
    case PlainFile::Status::Busy:
        throw SettingsReadIncomplete("held by another program", name);
    }
    const auto tooMuch = [&] {
        Unreadable("more than " + std::to_string(settings_limits::MaxBytes >> 20) +
                       " MiB to read, reached in " + name,
                   reportFile, reportLine);
    };
    text.clear();
    // The size is only a hint: the file may grow while it is read.
    if (const auto size = file.Size()) {
        if (*size > settings_limits::MaxBytes - budget.bytes)
            tooMuch();
        text.reserve(static_cast<std::size_t>(*size));
    }
    char chunk[1 << 16];
    for (;;) {
        std::size_t got = 0;
        if (!file.Read(chunk, sizeof chunk, got))
            throw SettingsReadIncomplete("read error", name);
        if (got == 0)
            break;
        if (got > settings_limits::MaxBytes - budget.bytes)
            tooMuch();
        budget.bytes += got;
        text.append(chunk, got);
    }
    return true;
}

std::filesystem::path Identity(const std::string& name)
{
    std::error_code error;
    auto canonical = std::filesystem::canonical(name, error);
    return error ? std::filesystem::path(name) : canonical;
}

void ParseInfo(const std::string& text, const std::string& filename, SettingsTree& root,
               std::size_t outerNesting, int includeDepth, LoadBudget& budget);

// #include "name": Boost opens the name as given (relative to the working
// directory) and parses it into the current node. Followed here with
// tight bounds, as a file that includes itself twice grows exponentially
// within Boost's own depth limit of 100.
void Include(const std::string& name, const std::string& filename, unsigned long line,
             SettingsTree& into, std::size_t nesting, int includeDepth, LoadBudget& budget)
{
    if (includeDepth >= settings_limits::MaxIncludeDepth)
        Unreadable("includes nested deeper than " +
                       std::to_string(settings_limits::MaxIncludeDepth) + " files",
                   filename, line);
    if (++budget.includes > settings_limits::MaxIncludes)
        Unreadable("more than " + std::to_string(settings_limits::MaxIncludes) + " includes",
                   filename, line);
    const auto identity = Identity(name);
    if (std::find(budget.open.begin(), budget.open.end(), identity) != budget.open.end())
        Unreadable("include loop through " + name, filename, line);
    std::string included;
    if (!ReadBounded(name, budget, included, filename, line))
        Unreadable("cannot open include file " + name, filename, line);
    budget.open.push_back(identity);
    ParseInfo(included, name, into, nesting, includeDepth + 1, budget);
    budget.open.pop_back();
}

// Boost 1.74's read_info_internal, line for line and with Boost's own
// tokenizers, so a file reads exactly as the engine reads it. It differs
// only where Boost would hang or exhaust memory: includes, nesting and
// entries are bounded, and a continued string grows in place instead of
// being copied once per line.
void ParseInfo(const std::string& text, const std::string& filename, SettingsTree& root,
               std::size_t outerNesting, int includeDepth, LoadBudget& budget)
{
    enum State { Key, Data, DataContinued };

    unsigned long lineNo = 0;
    State state = Key;
    SettingsTree* last = nullptr;
    std::vector<SettingsTree*> stack{&root};
    std::string line;
    std::size_t lineStart = 0;

    try {
        // Boost reads with getline while the stream is good: every '\n'
        // ends a line and what follows the last one is a line too.
        for (bool more = true; more;) {
            ++lineNo;
            const auto lineEnd = text.find('\n', lineStart);
            more = lineEnd != std::string::npos;
            line.assign(text, lineStart, more ? lineEnd - lineStart : std::string::npos);
            lineStart = more ? lineEnd + 1 : text.size();
            // As in Boost, a NUL ends the line.
            const char* at = line.c_str();

            info::skip_whitespace(at);
            if (*at == '#') {
                ++at;
                const std::string directive = info::read_word(at);
                if (directive != "include")
                    Unreadable("unknown directive", filename, lineNo);
                const std::string name = info::read_string(at, static_cast<bool*>(nullptr));
                Include(name.c_str(), filename, lineNo, *stack.back(),
                        outerNesting + stack.size() - 1, includeDepth, budget);
                info::skip_whitespace(at);
                if (*at != '\0')
                    Unreadable("expected end of line", filename, lineNo);
                continue;
            }

            while (true) {
                info::skip_whitespace(at);
                if (*at == '\0' || *at == ';') {
                    if (state == Data)
                        state = Key;
                    break;
                }
                const bool opens = *at == '{' && (state == Data || state == Key);
                const bool closes = *at == '}' && (state == Data || state == Key);
                if (opens) {
                    if (!last)
                        Unreadable("unexpected {", "", 0);
                    if (outerNesting + stack.size() > settings_limits::MaxNesting)
                        Unreadable("nested deeper than " +
                                       std::to_string(settings_limits::MaxNesting) + " levels",
                                   filename, lineNo);
                    stack.push_back(last);
                    last = nullptr;
                    ++at;
                    state = Key;
                } else if (closes) {
                    if (stack.size() <= 1)
                        Unreadable("unmatched }", "", 0);
                    stack.pop_back();
                    last = nullptr;
                    ++at;
                    state = Key;
                } else if (state == Key) {
                    std::string key = info::read_key(at);
                    if (++budget.entries > settings_limits::MaxEntries)
                        Unreadable("more than " + std::to_string(settings_limits::MaxEntries) +
                                       " entries",
                                   filename, lineNo);
                    last = &stack.back()->push_back(std::make_pair(std::move(key), SettingsTree()))
                                ->second;
                    state = Data;
                } else if (state == Data) {
                    bool moreLines = false;
                    last->data() = info::read_data(at, &moreLines);
                    state = moreLines ? DataContinued : Key;
                } else {
                    if (*at != '"')
                        Unreadable("expected \" after \\ in previous line", "", 0);
                    bool moreLines = false;
                    last->data() += info::read_string(at, &moreLines);
                    state = moreLines ? DataContinued : Key;
                }
            }
        }
        if (stack.size() != 1)
            Unreadable("unmatched {", "", 0);
    } catch (const pt::info_parser_error& error) {
        // Errors from the tokenizers carry no place yet.
        if (error.line() == 0)
            throw pt::info_parser_error(error.message(), filename, lineNo);
        throw;
    }
}

} // namespace

void ReadSettingsFile(const std::string& path, SettingsTree& tree)
{
    LoadBudget budget;
    std::string text;
    if (!ReadBounded(path, budget, text, path, 0))
        Unreadable("cannot open file for reading", path, 0);
    budget.open.push_back(Identity(path));
    SettingsTree fresh;
    ParseInfo(text, path, fresh, 0, 0, budget);
    // The file Save writes from this tree must load again: Save adds the
    // keys the file lacks, and lays the whole tree out anew (indented,
    // quoted), which may take more bytes than the file and its includes.
    if (budget.entries + EntriesSaveMayAdd(fresh) > settings_limits::MaxEntries)
        Unreadable("more than " + std::to_string(settings_limits::MaxEntries) +
                       " entries once saved",
                   path, 0);
    if (InfoTextLength(fresh) > settings_limits::MaxBytes - settings_limits::SaveAddsAtMostBytes)
        Unreadable("more than " + std::to_string(settings_limits::MaxBytes >> 20) +
                       " MiB once saved",
                   path, 0);
    tree.swap(fresh);
}

