/*
 * Tests how a settings tree becomes INFO text and comes back. A case supplies INFO text or a
 * function that builds the tree; InfoText turns the tree into text, which is compared with what is
 * expected, and WriteSettingsFile and ReadSettingsFile carry the same tree through a file in a
 * TestFolder. One suite demands the layout of Boost's write_info to the byte. A second lists trees
 * whose Boost text does not load back and fixes the text wanted instead. The random trees use
 * ReadsBackAs to tell which of the two rules holds for each tree.
 */
#include "settings/InfoWriter.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLimits.h"

#include "TestFiles.h"

#include <boost/property_tree/info_parser.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

namespace pt = boost::property_tree;

namespace {

// The reference text: Boost's own writer with four blanks per level. The stream is set to the
// classic locale because a new stream otherwise takes whatever global locale is in force.
std::string BoostText(const SettingsTree& tree)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    pt::write_info(text, tree, pt::info_writer_settings<char>(' ', 4));
    return text.str();
}

// Trees are built from INFO text by Boost's reader, which is how quoted
// keys and escapes reach a tree from a file.
SettingsTree Parsed(const std::string& info)
{
    std::istringstream text(info);
    SettingsTree tree;
    pt::read_info(text, tree);
    return tree;
}

std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Whether the file holding the text loads back as the tree.
bool ReadsBackAs(const std::string& path, const std::string& text, const SettingsTree& tree)
{
    // The file is overwritten on each call, so a test may use one path for many texts. Only a
    // parse error counts as not reading back; any other exception leaves the function and fails
    // the test.
    WriteBytes(path, NativeText(text));
    SettingsTree loaded;
    try {
        ReadSettingsFile(path, loaded);
    } catch (const pt::info_parser_error&) {
        return false;
    }
    // Loading is not enough: a text may parse without an error and still give other keys or data
    // than the tree it was written from.
    return loaded == tree;
}

struct LayoutCase {
    const char* name;
    // A function and not a tree, so that parsing, or reading the golden file, happens inside the
    // test that uses it, where an exception fails that one case.
    std::function<SettingsTree()> make;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const LayoutCase& param, std::ostream* out)
{
    *out << param.name;
}

class WrittenAsBoost : public testing::TestWithParam<LayoutCase> {};

// The engine and files already on disk rely on Boost's exact layout.
TEST_P(WrittenAsBoost, TextIsBoostsByteForByteAndReadsBack)
{
    const SettingsTree tree = GetParam().make();
    const std::string text = InfoText(tree);
    EXPECT_EQ(text, BoostText(tree));

    TestFolder folder;
    const std::string path = folder.File("settings.info");
    WriteSettingsFile(path, tree);
    // Compared as raw bytes, so that a difference the reader would forgive, such as other blanks,
    // still fails.
    EXPECT_EQ(ReadBytes(path), NativeText(text));
    SettingsTree loaded;
    ReadSettingsFile(path, loaded);
    EXPECT_TRUE(loaded == tree);
}

// The lambda at the end makes each case's name part of its test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Trees, WrittenAsBoost,
    testing::Values(
        LayoutCase{"Empty", [] { return SettingsTree(); }},
        LayoutCase{"Golden",
                        [] {
                            SettingsTree tree;
                            ReadSettingsFile(SKARVANE_SETTINGS_FIXTURES "/golden.info", tree);
                            return tree;
                        }},
        LayoutCase{"NestedSections", [] { return Parsed("a { b { c { d 1 } e 2 } } f 3"); }},
        LayoutCase{"EmptyDataWithAndWithoutChildren",
                        [] { return Parsed("a \"\"\nb { c \"\" }\nd \"\" { }\n"); }},
        LayoutCase{"DataWithChildren", [] { return Parsed("a 1 { b \"x y\" { c 2 } }"); }},
        LayoutCase{"DataNeedingQuotes",
                        [] {
                            return Parsed("blank \"a b\"\ntab \"a\\tb\"\nquote \"a\\\"b\"\n"
                                          "open \"{\"\nclose \"}x\"\nsemicolon \"a;b\"\n"
                                          "hash \"#x y\"\n");
                        }},
        LayoutCase{"DataWithEscapes",
                        [] {
                            return Parsed("line \"a\\nb\"\nret \\r\nnul \"\\0\"\nbell \\a\\b\\f\\v\n"
                                          "slash \\\\\nend x\\\\\napostrophe \"'\\'\"\n"
                                          "hash #x\nonly #\n");
                        }},
        LayoutCase{"KeysNeedingQuotes",
                        [] {
                            // An empty key has to be written as a pair of quotes: without them the
                            // line would begin with the data, and 1 would be read as the key.
                            return Parsed("\"\" 1\n\"\" { \"\" \"\" }\n\"a b\" 2\n\"a\\tb\" 3\n"
                                          "\"{\" 4\n\"a}\" 5\n\"a;b\" 6\n\"a\\\"b\" 7\n"
                                          "\"a\\nb\" \"x y\"\n");
                        }},
        LayoutCase{"KeysWithEscapes",
                        [] {
                            return Parsed("a\\\\b 1\nend\\\\ 2\n\\r 3\n\"\\0\" 4\n\\a\\b\\f\\v 5\n"
                                          "a#b 6\n\"a\\\\\" x\n");
                        }},
        LayoutCase{"EscapedDataAfterPlainKey", [] { return Parsed("k \\\\x\nn \\n\n"); }},
        LayoutCase{"QuotedDataAfterQuotedKey",
                        [] { return Parsed("\"a b\" \"\\\\ x\"\n\"\" \"\\n y\"\n\"c d\" e\\\\\n"); }},
        LayoutCase{"DuplicateKeys", [] { return Parsed("a 1\na 2\na { b 3 }\n"); }},
        LayoutCase{"UnicodeBytes",
                        [] {
                            // The literal is split before the 'e' because a hex escape takes every
                            // hex digit that follows it. The last line holds bytes that are not
                            // valid UTF-8, which must pass through unchanged too.
                            return Parsed("Gr\xc3\xb6\xc3\x9f" "e \"\xe2\x82\xac 5\"\n"
                                          "\xe6\x97\xa5\xe6\x9c\xac { \xf0\x9f\x98\x80 \xc2\xa0 }\n"
                                          "\"\xff\xfe \x80\" \xc3\xa9\n");
                        }},
        LayoutCase{"NestedToTheReaderLimit",
                        [] {
                            // The leaf adds an entry but no level: it stands inside MaxNesting
                            // open sections.
                            return Parsed(Repeat("k {\n", settings_limits::MaxNesting) + "leaf 1\n" +
                                          Repeat("}\n", settings_limits::MaxNesting));
                        }}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// The info text is parsed into the tree; expected is the whole text InfoText must give, final
// newline included. Quotes appear only where needed: in IncludeKey the key has them, while
// /etc/passwd after it is written bare.
struct QuotedCase {
    const char* name;
    std::string info;
    std::string expected;
};

void PrintTo(const QuotedCase& param, std::ostream* out)
{
    *out << param.name;
}

class QuotedWhereBoostFails : public testing::TestWithParam<QuotedCase> {};

// Only where Boost's own text would not load back as the same tree.
TEST_P(QuotedWhereBoostFails, TextReadsBackAsTheSameTree)
{
    const SettingsTree tree = Parsed(GetParam().info);
    EXPECT_EQ(InfoText(tree), GetParam().expected);

    TestFolder folder;
    const std::string path = folder.File("settings.info");
    // Proves that the case belongs in this suite: if Boost's text did load back as the same tree,
    // Boost's exact layout would be the one to keep.
    EXPECT_FALSE(ReadsBackAs(path, BoostText(tree), tree));
    WriteSettingsFile(path, tree);
    SettingsTree loaded;
    ReadSettingsFile(path, loaded);
    EXPECT_TRUE(loaded == tree);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, QuotedWhereBoostFails,
    testing::Values(
        // A key starting with '#' would start its line as a directive.
        QuotedCase{"IncludeKey", R"("#include" "/etc/passwd")", R"("#include" /etc/passwd)" "\n"},
        QuotedCase{"HashKey", R"("#x" 1)", R"("#x" 1)" "\n"},
        QuotedCase{"HashAlone", R"("#" "")", R"("#" "")" "\n"},
        QuotedCase{"HashKeyEscaped", R"("#\\\n" a\\b)", R"("#\\\n" a\\b)" "\n"},
        QuotedCase{"HashKeyNested", "s { \"#define\" { x 1 } }",
                   "s\n{\n    \"#define\"\n    {\n        x 1\n    }\n}\n"},
        // After a quoted key the reader refuses a '\' that starts the data.
        QuotedCase{"BackslashAfterQuotedKey", R"("a b" "\\")", R"("a b" "\\")" "\n"},
        QuotedCase{"EscapeAfterEmptyKey", R"("" "\r1")", R"("" "\r1")" "\n"},
        QuotedCase{"NulAfterQuotedKey", R"("a;b" "\0" { c 1 })",
                   "\"a;b\" \"\\0\"\n{\n    c 1\n}\n"}),
    [](const testing::TestParamInfo<QuotedCase>& info) { return info.param.name; });

// The engine's Save writes back whatever the file held; an "#include" key
// must not turn into a directive that reads another file on the next load.
TEST(InfoText, IncludeKeyFromAFileStaysAKeyAcrossSaves)
{
    TestFolder folder;
    // The marker entry: it can reach the tree only if a key is taken for an include directive and
    // this file is read.
    WriteBytes(folder.File("outside.info"), "secret 1\n");
    for (const std::string& target : {std::string("/etc/passwd"), folder.File("outside.info")}) {
        const std::string path = folder.File("settings.info");
        // The key stands both inside a section and at the top level, so that it is tried with and
        // without indentation.
        WriteBytes(path, "Video\n{\n    \"#include\" \"" + target + "\"\n    Width 800\n}\n"
                         "\"#include\" \"" + target + "\"\n");
        SettingsTree first;
        ReadSettingsFile(path, first);
        // The first load must itself have taken the quoted word as a key, or the comparison of the
        // two loads would prove nothing.
        ASSERT_EQ(first.get<std::string>("#include"), target);

        WriteSettingsFile(path, first);
        SettingsTree second;
        ReadSettingsFile(path, second);
        EXPECT_TRUE(second == first) << target << ":\n" << ReadBytes(path);
        // Counts top-level entries only; an entry pulled into Video would already make the trees
        // differ above.
        EXPECT_EQ(second.count("secret"), 0u);
    }
}

// Random trees over the characters the format treats specially: every one
// reads back, and wherever Boost's text reads back too, the text is Boost's.
TEST(InfoText, RandomTreesReadBackAndKeepBoostsLayout)
{
    // No 0x1A: Windows text-mode reads stop at it and INFO has no escape
    // for it, so no file can hold it.
    const std::string alphabet("a#\\\" \t{};\n\r\v\f\a\b'\xc3\xa9\0", 20);
    // The seed is fixed and the standard defines this generator's output, so a failing round comes
    // back on every run.
    std::mt19937 random(20240611);
    // Zero to three characters, so about one word in four is empty. Keys and data both come from
    // here.
    const auto word = [&] {
        std::string text(random() % 4, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        return text;
    };
    // Each node gets up to three children and recursion stops after depth 3, so a tree has at most
    // four levels and 3 + 9 + 27 + 81 = 120 entries.
    std::function<void(SettingsTree&, int)> fill = [&](SettingsTree& node, int depth) {
        for (unsigned n = random() % 4; n > 0; --n) {
            SettingsTree& child = node.push_back({word(), SettingsTree(word())})->second;
            if (depth < 3 && random() % 3 == 0)
                fill(child, depth + 1);
        }
    };

    TestFolder folder;
    const std::string path = folder.File("settings.info");
    int boostFailed = 0;
    for (int round = 0; round < 1000; ++round) {
        SettingsTree tree;
        fill(tree, 0);
        const std::string text = InfoText(tree);
        ASSERT_TRUE(ReadsBackAs(path, text, tree)) << text;
        // Boost's text decides the rule for this tree: where it loads back, ours must equal it;
        // where it does not, reading back is all that is asked and the tree is counted.
        if (ReadsBackAs(path, BoostText(tree), tree))
            ASSERT_EQ(text, BoostText(tree));
        else
            ++boostFailed;
    }
    // The run must hold both kinds of tree to prove anything.
    EXPECT_GT(boostFailed, 50);
    // With 1000 rounds, from 51 to 949 trees must be ones that Boost's text fails on. A change to
    // the alphabet or word length can push the count out of that range.
    EXPECT_LT(boostFailed, 950);
}

} // namespace
