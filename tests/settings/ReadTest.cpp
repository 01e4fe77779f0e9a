/*
 * Tests ReadSettingsFile on ordinary, broken and hostile files. ReadOurs and ReadBoost turn a load
 * into a ReadOutcome, so that a tree and an error message can be compared alike. One suite runs
 * both readers on the same file and wants equal outcomes. The other builds files at, just under or
 * just over the limits in settings_limits, or with loops of includes, and checks whether ours
 * loads them or refuses them for the expected reason. The tests at the end cover saving near the
 * entry limit, a large file, relative includes, and a tree left alone by a failed read.
 */
#include "settings/SettingsFile.h"
#include "settings/SettingsLimits.h"

#include "TestFiles.h"

#include <boost/property_tree/info_parser.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

namespace pt = boost::property_tree;

namespace {

// What one load came to: either loaded is true and error is empty, or loaded is false and error
// holds the parser's message.
struct ReadOutcome {
    bool loaded = false;
    SettingsTree tree;
    std::string error;
};

// Only the parser's error type is turned into an outcome. Any other exception passes through and
// fails the test, so even a case that accepts both results still demands that a refusal comes as
// info_parser_error.
ReadOutcome ReadOurs(const std::string& path)
{
    ReadOutcome outcome;
    try {
        ReadSettingsFile(path, outcome.tree);
        outcome.loaded = true;
    } catch (const pt::info_parser_error& error) {
        outcome.error = error.what();
    }
    return outcome;
}

// Takes the same path as ReadOurs, since Boost puts the file name and line into its message and
// the two messages are compared whole.
ReadOutcome ReadBoost(const std::string& path)
{
    ReadOutcome outcome;
    try {
        pt::read_info(path, outcome.tree, std::locale());
        outcome.loaded = true;
    } catch (const pt::info_parser_error& error) {
        outcome.error = error.what();
    }
    return outcome;
}

// The search goes on behind the inserted text, so a replacement that contains the searched word is
// not replaced again. The searched word must not be empty, as an empty one is found at every
// position.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Space is reserved up front because the cases ask for millions of pieces: eight million times the
// four bytes of an opening line is 32 million bytes.
std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Sections inside one another with nothing in the innermost: Nested(2) gives two lines "k {" and
// then two lines "}".
std::string Nested(std::size_t levels)
{
    return Repeat("k {\n", levels) + Repeat("}\n", levels);
}

// Files that stay within every limit read exactly as Boost's own reader
// reads them: same tree, or same error at the same line.
struct SameAsBoostCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string text;
};

// Without this GoogleTest would print the struct's raw bytes in its messages.
void PrintTo(const SameAsBoostCase& param, std::ostream* out)
{
    *out << param.name;
}

class SameAsBoost : public testing::TestWithParam<SameAsBoostCase> {};

TEST_P(SameAsBoost, TreeOrErrorMatchesBoost)
{
    TestFolder folder;
    // Include directives name files in the folder by absolute path, as
    // relative ones would depend on the working directory.
    WriteBytes(folder.File("part.info"), "inner\n{\n    x 1\n}\nplain 2\n");
    const std::string path = folder.File("main.info");
    // The folder's path is known only once the test runs, so the cases carry @DIR@ and it is
    // filled in here.
    WriteBytes(path, Replace(GetParam().text, "@DIR@", folder.Path()));

    const ReadOutcome ours = ReadOurs(path);
    const ReadOutcome boost = ReadBoost(path);
    // Compared first and without stopping, so that when only one reader fails its message is shown
    // before the next check ends the test.
    EXPECT_EQ(ours.error, boost.error);
    ASSERT_EQ(ours.loaded, boost.loaded);
    EXPECT_TRUE(ours.tree == boost.tree);
}

// NulEndsTheLine gives a length because a NUL would otherwise end the string early: 13 bytes are
// spelled out and the 14th is the literal's own final NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, SameAsBoost,
    testing::Values(
        SameAsBoostCase{"Empty", ""},
        SameAsBoostCase{"Blanks", "  \n\t\n \r\n"},
        SameAsBoostCase{"Comments", "; heading\na 1 ; trailing\nb \"x;y\" ;\n;c 3\n"},
        SameAsBoostCase{"QuotedKeysAndEscapes", "\"a b\" \"c\\td\\\"e\\\\\"\nk \\n\n"},
        SameAsBoostCase{"ContinuedString", "a \"x\" \\\n\n   \"y\" \\ ; note\n\"z\"\nb 2\n"},
        SameAsBoostCase{"CrLf", "a 1\r\nb\r\n{\r\n    c 2\r\n}\r\n"},
        SameAsBoostCase{"NulEndsTheLine", std::string("a 1\0 b 2\nc 3\n", 14)},
        SameAsBoostCase{"BracesInsideWords", "a{b c}d\ne{ }\n"},
        SameAsBoostCase{"BraceOnNextLine", "a\n{\nb 1\n}\n"},
        SameAsBoostCase{"DataAndBracesOnOneLine", "a 1 { b 2 } c 3 { }\n"},
        SameAsBoostCase{"DuplicateKeys", "a 1\na 2\na { b 1 }\n"},
        SameAsBoostCase{"NoNewlineAtEnd", "a { b 1 }"},
        SameAsBoostCase{"Include", "top 1\n  #include \"@DIR@/part.info\"\nafter 2\n"},
        SameAsBoostCase{"IncludeInsideSection", "s\n{\n#include \"@DIR@/part.info\"\n}\n"},
        // The key before an include is still the one a brace opens.
        SameAsBoostCase{"BraceAfterInclude", "a\n#include \"@DIR@/part.info\"\n{ b 1 }\n"},
        SameAsBoostCase{"UnmatchedOpen", "a {\nb 1\n"},
        SameAsBoostCase{"UnmatchedClose", "a 1\n}\n"},
        SameAsBoostCase{"BraceWithoutKey", "{\n}\n"},
        SameAsBoostCase{"UnknownDirective", "a 1\n#define x\n"},
        SameAsBoostCase{"MissingInclude", "#include \"@DIR@/missing.info\"\n"},
        SameAsBoostCase{"IncludeWithoutQuotes", "#include part.info\n"},
        SameAsBoostCase{"TextAfterInclude", "#include \"@DIR@/part.info\" more\n"},
        SameAsBoostCase{"UnterminatedString", "a \"x\nb 1\n"},
        SameAsBoostCase{"ContinuationWithoutString", "a \"x\" \\\nb 1\n"},
        SameAsBoostCase{"UnknownEscape", "a \\q\n"}),
    [](const testing::TestParamInfo<SameAsBoostCase>& info) { return info.param.name; });

// LoadsOrUnreadable is for input whose result does not matter, such as random bytes: the read only
// has to return, or fail with the parser's error.
enum class Expect { Loads, Unreadable, LoadsOrUnreadable };

struct HostileCase {
    const char* name;
    // Writes the files into the folder and names the one to read.
    std::function<std::string(const TestFolder&)> make;
    Expect expect;
    // Part of the message, for a file that must be unreadable.
    const char* because;
};

// The make functions return this path, so whatever other files a case needs are written beside
// main.info, and it can be named by them in turn.
std::string WriteMain(const TestFolder& folder, const std::string& text)
{
    WriteBytes(folder.File("main.info"), text);
    return folder.File("main.info");
}

// The engine's example file: the twelve keys, nineteen entries.
std::string GoldenText()
{
    return ReadBytes(SKARVANE_SETTINGS_FIXTURES "/golden.info");
}

std::string IncludeLine(const TestFolder& folder, const std::string& name)
{
    return "#include \"" + folder.File(name) + "\"\n";
}

// One mebibyte of bytes that depend on the seed alone, so Garbage1 and Garbage2 are the same files
// on every run.
std::string Garbage(unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(1 << 20, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// Each level includes the next one twice: 2^levels reads in all.
std::string IncludeFanOut(const TestFolder& folder, int levels)
{
    // The last file holds the only entry. With two levels, level0 includes level1 twice and each
    // of those reads level2 twice, so the leaf is read four times.
    WriteBytes(folder.File("level" + std::to_string(levels) + ".info"), "leaf 1\n");
    for (int level = levels - 1; level >= 0; --level) {
        const std::string next = IncludeLine(folder, "level" + std::to_string(level + 1) + ".info");
        WriteBytes(folder.File("level" + std::to_string(level) + ".info"), next + next);
    }
    return folder.File("level0.info");
}

// A chain of files, each including the next.
std::string IncludeChain(const TestFolder& folder, int includes)
{
    // The end of the chain includes nothing. A chain of n includes is thus n + 1 files, chain0 to
    // chain n, and reading starts at chain0.
    WriteBytes(folder.File("chain" + std::to_string(includes) + ".info"), "end 1\n");
    for (int i = includes - 1; i >= 0; --i)
        WriteBytes(folder.File("chain" + std::to_string(i) + ".info"),
                   IncludeLine(folder, "chain" + std::to_string(i + 1) + ".info"));
    return folder.File("chain0.info");
}

// A file of the exact size wanted, made without writing its contents: resize_file fills the new
// part with zeros, and many file systems store no blocks for them. The reader meets nothing but
// NUL bytes, so size alone decides the case.
std::string SparseFile(const TestFolder& folder, const std::string& name, std::uintmax_t size)
{
    WriteBytes(folder.File(name), "");
    std::filesystem::resize_file(folder.File(name), size);
    return folder.File(name);
}

// Names the case in failure messages; its function and message part would tell a reader little.
void PrintTo(const HostileCase& param, std::ostream* out)
{
    *out << param.name;
}

class HostileFile : public testing::TestWithParam<HostileCase> {};

// The files are made before the clock starts, so the printed time covers the read alone. The time
// is there to be looked at; the checks concern the outcome.
TEST_P(HostileFile, LoadsOrIsUnreadableWithoutHanging)
{
    TestFolder folder;
    const std::string path = GetParam().make(folder);
    const auto start = std::chrono::steady_clock::now();
    const ReadOutcome outcome = ReadOurs(path);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "        " << GetParam().name << ": "
              << (outcome.loaded ? "loaded" : outcome.error) << " in " << took.count() << " s\n";

    switch (GetParam().expect) {
    case Expect::Loads:
        EXPECT_TRUE(outcome.loaded) << outcome.error;
        break;
    case Expect::Unreadable:
        EXPECT_FALSE(outcome.loaded);
        // The message must name the expected reason, as a file can be refused for another one, and
        // a limit that no longer worked would then go unnoticed.
        EXPECT_NE(outcome.error.find(GetParam().because), std::string::npos) << outcome.error;
        break;
    case Expect::LoadsOrUnreadable:
        break;
    }
}

using settings_limits::MaxBytes;
using settings_limits::MaxEntries;
using settings_limits::MaxIncludeDepth;
using settings_limits::MaxNesting;

// Limits are tried in pairs where possible: the largest file that must load and the next one up
// that must not. When a limit changes, cases built from its constant move with it, while those
// with plain numbers, such as the 100 sections of PastTheSizeLimitOnceSaved, need checking by
// hand.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileFile,
    testing::Values(
        HostileCase{"Empty", [](const TestFolder& f) { return WriteMain(f, ""); }, Expect::Loads, ""},
        HostileCase{"NotInfo", [](const TestFolder& f) { return WriteMain(f, "{\n"); },
                    Expect::Unreadable, "unexpected {"},
        HostileCase{"NulBytes",
                    [](const TestFolder& f) { return WriteMain(f, std::string(1 << 20, '\0')); },
                    Expect::Loads, ""},
        HostileCase{"Garbage1", [](const TestFolder& f) { return WriteMain(f, Garbage(1)); },
                    Expect::LoadsOrUnreadable, ""},
        HostileCase{"Garbage2", [](const TestFolder& f) { return WriteMain(f, Garbage(2)); },
                    Expect::LoadsOrUnreadable, ""},
        HostileCase{"TextWithNulsAndBraces",
                    [](const TestFolder& f) {
                        // The length of 7 keeps the NUL in the middle of the piece. A reader that
                        // ends the line there never sees the two closing braces and goes one level
                        // deeper with each piece.
                        return WriteMain(f, Repeat(std::string("k {\0}}\n", 7), 100000));
                    },
                    Expect::LoadsOrUnreadable, ""},
        HostileCase{"NestedToTheLimit",
                    [](const TestFolder& f) { return WriteMain(f, Nested(MaxNesting)); },
                    Expect::Loads, ""},
        HostileCase{"NestedOneLevelTooDeep",
                    [](const TestFolder& f) { return WriteMain(f, Nested(MaxNesting + 1)); },
                    Expect::Unreadable, "nested deeper"},
        HostileCase{"NestedEightMillionLevels",
                    [](const TestFolder& f) { return WriteMain(f, Nested(8'000'000)); },
                    Expect::Unreadable, "nested deeper"},
        HostileCase{"NestedDeepAcrossAnInclude",
                    [](const TestFolder& f) {
                        // Neither file is too deep by itself; the levels must be counted across
                        // the include. With a limit of 100 it would be 50 + 51 = 101. The sum
                        // passes the limit by one only while MaxNesting is even.
                        WriteBytes(f.File("deep.info"), Nested(MaxNesting / 2 + 1));
                        return WriteMain(f, Repeat("k {\n", MaxNesting / 2) +
                                                IncludeLine(f, "deep.info") +
                                                Repeat("}\n", MaxNesting / 2));
                    },
                    Expect::Unreadable, "nested deeper"},
        HostileCase{"AtTheSizeLimit",
                    [](const TestFolder& f) { return SparseFile(f, "main.info", MaxBytes); },
                    Expect::Loads, ""},
        HostileCase{"OneByteOverTheSizeLimit",
                    [](const TestFolder& f) { return SparseFile(f, "main.info", MaxBytes + 1); },
                    Expect::Unreadable, "MiB"},
        HostileCase{"IncludesOverTheSizeLimit",
                    [](const TestFolder& f) {
                        // Each reading of the included file counts: three times half the limit is
                        // one and a half times the limit, though no single file is over it.
                        SparseFile(f, "big.info", MaxBytes / 2);
                        return WriteMain(f, Repeat(IncludeLine(f, "big.info"), 3));
                    },
                    Expect::Unreadable, "MiB"},
        HostileCase{"TooManyEntries",
                    [](const TestFolder& f) { return WriteMain(f, Repeat("a\n", MaxEntries + 1)); },
                    Expect::Unreadable, "entries"},
        // Save indents every line anew: 400 blanks before each of these.
        HostileCase{"PastTheSizeLimitOnceSaved",
                    [](const TestFolder& f) {
                        // The file itself is small, 400 + 400,000 + 200 = 400,600 bytes. Saved,
                        // each of the 200,000 inner lines takes 402 bytes, which makes over 80
                        // million.
                        return WriteMain(f, Repeat("k {\n", 100) + Repeat("a\n", 200'000) +
                                                Repeat("}\n", 100));
                    },
                    Expect::Unreadable, "MiB once saved"},
        // Save adds nothing to a file that holds the engine's keys ...
        HostileCase{"AtTheEntryLimitWithTheEnginesKeys",
                    [](const TestFolder& f) {
                        // 19 entries from the example and MaxEntries - 19 more make exactly
                        // MaxEntries, and a save has no key left to add.
                        return WriteMain(f, GoldenText() + Repeat("a\n", MaxEntries - 19));
                    },
                    Expect::Loads, ""},
        // ... and would take this one past the limit.
        HostileCase{"AtTheEntryLimitOnceSaved",
                    [](const TestFolder& f) {
                        // Within the limit as it stands, but the 19 entries a save would add bring
                        // it to MaxEntries + 1.
                        return WriteMain(f, Repeat("a\n", MaxEntries - 18));
                    },
                    Expect::Unreadable, "entries once saved"},
        // Boost copies the whole string once per continued line.
        HostileCase{"StringContinuedOverMillionsOfLines",
                    [](const TestFolder& f) {
                        // The string grows by two characters a line to four million. Copying all
                        // of it at each of the two million lines would move about
                        // 4,000,000,000,000 bytes, so this case finishes quickly only if the
                        // reader appends in place.
                        return WriteMain(f, "a \"\" \\\n" + Repeat("\"xy\" \\\n", 2'000'000) +
                                                "\"\"\n");
                    },
                    Expect::Loads, ""},
        HostileCase{"IncludesItself",
                    [](const TestFolder& f) {
                        return WriteMain(f, "a 1\n" + IncludeLine(f, "main.info"));
                    },
                    Expect::Unreadable, "include loop"},
        HostileCase{"IncludesItselfTwice",
                    [](const TestFolder& f) {
                        // Two includes per file double the work at each level, so the loop has to
                        // be caught at the first repeat and not after many rounds.
                        return WriteMain(f, Repeat(IncludeLine(f, "main.info"), 2));
                    },
                    Expect::Unreadable, "include loop"},
        HostileCase{"IncludesItselfByAnotherName",
                    [](const TestFolder& f) {
                        // The added "/./" makes the name differ as text while the file is the
                        // same, so comparing names as written would miss this loop.
                        return WriteMain(f, "#include \"" + f.Path() + "/./main.info\"\n");
                    },
                    Expect::Unreadable, "include loop"},
        HostileCase{"TwoFilesIncludeEachOther",
                    [](const TestFolder& f) {
                        // The loop closes through a second file: the check has to look at all the
                        // files still open, not just at the one holding the directive.
                        WriteBytes(f.File("other.info"), IncludeLine(f, "main.info"));
                        return WriteMain(f, IncludeLine(f, "other.info"));
                    },
                    Expect::Unreadable, "include loop"},
        HostileCase{"IncludeChainAtTheLimit",
                    [](const TestFolder& f) { return IncludeChain(f, MaxIncludeDepth); },
                    Expect::Loads, ""},
        HostileCase{"IncludeChainTooLong",
                    [](const TestFolder& f) { return IncludeChain(f, MaxIncludeDepth + 1); },
                    Expect::Unreadable, "includes nested deeper"},
        HostileCase{"IncludesDoublingAtEveryLevel",
                    [](const TestFolder& f) { return IncludeFanOut(f, MaxIncludeDepth); },
                    Expect::Unreadable, "includes"},
        HostileCase{"SameSmallFileIncludedThousandsOfTimes",
                    [](const TestFolder& f) {
                        // An empty file adds no bytes, entries or depth, so of the limits only the
                        // one on the number of includes can stop this.
                        WriteBytes(f.File("empty.info"), "");
                        return WriteMain(f, Repeat(IncludeLine(f, "empty.info"), 5000));
                    },
                    Expect::Unreadable, "includes"},
        HostileCase{"IncludesAFolder",
                    [](const TestFolder& f) {
                        // On some systems a folder can be opened like a file and fails only when
                        // read, so the reader has to ask what kind of thing the name stands for.
                        std::filesystem::create_directory(f.File("folder"));
                        return WriteMain(f, IncludeLine(f, "folder"));
                    },
                    Expect::Unreadable, "not a plain file"},
        HostileCase{"IsAFolder",
                    [](const TestFolder& f) {
                        std::filesystem::create_directory(f.File("main.info"));
                        return f.File("main.info");
                    },
                    Expect::Unreadable, "not a plain file"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// What Save writes from a file it could load, it can load again.
TEST(ReadSettingsFile, FileNearTheEntryLimitStillLoadsOnceSaved)
{
    TestFolder folder;
    // The largest such file that may load: the 19 entries put in below bring the tree to exactly
    // MaxEntries, and the saved file must still be accepted.
    const std::string path = WriteMain(folder, Repeat("a\n", MaxEntries - 19));
    SettingsTree tree;
    ReadSettingsFile(path, tree);
    PutEngineSettings(tree, EngineSettings{}, SettingsFallbacks{{800, 600}});
    WriteSettingsFile(path, tree);

    SettingsTree saved;
    ASSERT_NO_THROW(ReadSettingsFile(path, saved));
    // size() counts direct children only. The engine's entries lie under two new top-level
    // sections, hence 2 here and not 19.
    EXPECT_EQ(saved.size(), MaxEntries - 19 + 2);
    EXPECT_EQ(saved.get<int>("Video.Mode.Width"), 800);
}

TEST(ReadSettingsFile, SixteenMebibytesOfSettingsLoad)
{
    TestFolder folder;
    std::string text;
    // Whole sections are added until the text reaches 16 MiB, so it ends slightly above that. It
    // comes to more than 4,500 sections, which is why Section3000 can be looked up below.
    for (int section = 0; text.size() < (std::size_t{16} << 20); ++section) {
        text += "Section" + std::to_string(section) + "\n{\n";
        for (int key = 0; key < 100; ++key)
            text += "    Key" + std::to_string(key) + " \"value " + std::to_string(key) +
                    " of section " + std::to_string(section) + "\"\n";
        text += "}\n";
    }
    const std::string path = WriteMain(folder, text);

    SettingsTree tree;
    const auto start = std::chrono::steady_clock::now();
    ReadSettingsFile(path, tree);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "        " << (text.size() >> 20) << " MiB read in " << took.count() << " s\n";

    // One value near the start and one far into the file, to show that the content was kept in
    // place and not merely accepted.
    EXPECT_EQ(tree.get<std::string>("Section0.Key7"), "value 7 of section 0");
    EXPECT_EQ(tree.get<std::string>("Section3000.Key99"), "value 99 of section 3000");
}

// Include names are relative to the working directory, as for Boost.
TEST(ReadSettingsFile, RelativeIncludeIsFoundFromTheWorkingDirectory)
{
    TestFolder folder;
    WriteBytes(folder.File("part.info"), "b 2\n");
    WriteBytes(folder.File("main.info"), "a 1\n#include \"part.info\"\nc 3\n");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    const ReadOutcome ours = ReadOurs("main.info");
    const ReadOutcome boost = ReadBoost("main.info");
    // The working directory belongs to the whole process, so it is put back before the checks: a
    // failed ASSERT returns at once and would leave later tests in this folder. Parse errors
    // cannot skip this line, as both helpers catch them.
    std::filesystem::current_path(before);

    ASSERT_TRUE(ours.loaded) << ours.error;
    // This also covers Boost's load: had it failed, its tree would be empty and could not equal
    // ours.
    EXPECT_TRUE(ours.tree == boost.tree);
    EXPECT_EQ(ours.tree.get<int>("b"), 2);
}

TEST(ReadSettingsFile, FailedReadLeavesTheTreeAsItWas)
{
    TestFolder folder;
    // The last brace is missing, so the error comes only after Width 640 has been read. A reader
    // that filled the caller's tree as it went would have replaced the 800 by then.
    WriteBytes(folder.File("bad.info"), "Video\n{\n    Mode { Width 640 }\n");
    WriteBytes(folder.File("deep.info"), Nested(MaxNesting + 1));
    SettingsTree tree;
    tree.put("Video.Mode.Width", "800");
    tree.put("Other", "kept");
    const SettingsTree before = tree;

    // Three moments of failure: at the end of the text, in the middle at the nesting limit, and
    // before anything is read. The same tree is used throughout, so it must survive all three.
    for (const char* name : {"bad.info", "deep.info", "missing.info"}) {
        EXPECT_THROW(ReadSettingsFile(folder.File(name), tree), pt::info_parser_error) << name;
        EXPECT_TRUE(tree == before) << name;
    }
}

// Tried on a file that exists and on a name in the same folder that does not, so the folder itself
// cannot account for the difference.
TEST(SettingsFileAvailable, TellsWhetherTheFileOpens)
{
    TestFolder folder;
    WriteBytes(folder.File("present.info"), "a 1\n");
    EXPECT_TRUE(SettingsFileAvailable(folder.File("present.info")));
    EXPECT_FALSE(SettingsFileAvailable(folder.File("missing.info")));
}

} // namespace
