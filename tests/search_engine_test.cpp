/*
 * Tests the folder search from single lines up to the finished command. Most tests write a small
 * tree into a ScratchDir, build a SearchRequest, run search_folder through the answer or failure
 * helper, and compare positions, paths and counters with values worked out by hand. Positions are
 * 1-based, count characters and not bytes, and have an exclusive end. Several tests repeat a run
 * with different worker counts, because the answer must not depend on threads. The closing tests
 * try the expression engine on all scalars from U+0080 up, to confirm the case-folding facts that
 * the byte look-up before the engine depends on.
 */
#include "app/dispatcher.hpp"
#include "app/router.hpp"
#include "search/folder_walk.hpp"
#include "search/literal.hpp"
#include "search/pattern.hpp"
#include "search/search_folder.hpp"
#include "search/search_turns.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

using search::SearchMatch;
using search::SearchRequest;
using search::SearchResponse;
using testing_support::ScratchDir;

namespace {

// Fields not set here keep the defaults of SearchRequest, so a test shows only the options it is
// about.
SearchRequest request(const std::string& root, const std::string& query) {
    SearchRequest r;
    r.root = root;
    r.query = query;
    return r;
}

// search_folder gives either an error text or a response. An unexpected error is recorded as a
// failure, and an empty response lets the test run on to its own comparisons.
SearchResponse answer(const SearchRequest& r, unsigned workers = 3) {
    auto outcome = search::search_folder(r, workers);
    if (auto* failure = std::get_if<std::string>(&outcome)) {
        ADD_FAILURE() << "failed: " << *failure;
        return {};
    }
    return std::get<SearchResponse>(outcome);
}

// The counterpart of answer, for requests that should fail. If the search does succeed, the marker
// text makes the comparison fail with a readable message.
std::string failure(const SearchRequest& r) {
    auto outcome = search::search_folder(r, 2);
    auto* text = std::get_if<std::string>(&outcome);
    return text ? *text : "<answered>";
}

/// line:start-end for each match, the way the tables below write them.
std::vector<std::string> spans(const SearchResponse& response) {
    std::vector<std::string> out;
    for (const SearchMatch& m : response.matches) {
        out.push_back(std::to_string(m.line) + ":" + std::to_string(m.match_start) + "-" +
                      std::to_string(m.match_end));
        // column repeats match_start, so this is checked for each match and the tables need only
        // one of the two.
        EXPECT_EQ(m.column, m.match_start);
    }
    return out;
}

// One file, one query and its options. An empty expected list means that the search must succeed
// and find nothing.
struct LineCase {
    const char* name;
    std::string text;  // the whole file
    std::string query;
    bool case_sensitive, whole_word, use_regex;
    std::vector<std::string> expected;
};

TEST(SearchText, MatchesLinesAsSpecifiedCharacterWise) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string kelvin = "\xE2\x84\xAA";  // U+212A KELVIN SIGN, folds to "k"
    const std::string long_s = "\xC5\xBF";      // U+017F LATIN SMALL LETTER LONG S, folds to "s"
    // How some rows come out: in `中文 foo` the f is the fourth character, and the end is one past
    // the last o, so 4-7. With `^a` on `aaa` the search restarts on what is left after each match,
    // so the line start matches three times. With `b*` on `abc` the empty match at a is dropped
    // and the search steps on to find b at 2-3. `#tag` fails as a whole word because there is no
    // word boundary between a space and `#`.
    const LineCase cases[] = {
        {"CJK before the match counts one per character", "中文 foo", "foo", false, false, false, {"1:4-7"}},
        {"emoji count one each", "😀😀 foo 😀", "foo", false, false, false, {"1:4-7"}},
        {"whole word skips the glued one", "foobar foo", "foo", false, true, false, {"1:8-11"}},
        {"each remainder is a text of its own", "aaa", "^a", false, false, true, {"1:1-2", "1:2-3", "1:3-4"}},
        {"a tag is never a whole word", "a #tag b #tag", "#tag", false, true, false, {}},
        {"only empty matches report nothing", "abc", "x*", false, false, true, {}},
        {"an empty match moves on one character", "abc", "b*", false, false, true, {"1:2-3"}},
        {"a literal dot is a dot", "axb a.b", "a.b", false, false, false, {"1:5-8"}},
        {"an expression dot is any character", "axb", "a.b", false, false, true, {"1:1-4"}},
        {"a literal parenthesis", "call a( x", "a(", false, false, false, {"1:6-8"}},
        {"every escaped character is literal", R"(x\.+*?()|[]{}^$#&-~y)", R"(\.+*?()|[]{}^$#&-~)", true, false, false,
         {"1:2-20"}},
        {"spaces are searched as spaces", "a  b", "  ", false, false, false, {"1:2-4"}},
        {"leftmost-first alternation", "ab", "a|ab", false, false, true, {"1:1-2"}},
        {"case-insensitive by default", "Foo FOO foo", "foo", false, false, false, {"1:1-4", "1:5-8", "1:9-12"}},
        {"case-sensitive", "Foo FOO foo", "foo", true, false, false, {"1:9-12"}},
        {"accented letters fold", "CAFÉ café", "Café", false, false, false, {"1:1-5", "1:6-10"}},
        {"the Kelvin sign folds to k", "Kelvin " + kelvin + "elvin", "kelvin", false, false, false,
         {"1:1-7", "1:8-14"}},
        {"long s folds to s", long_s + "top stop", "STOP", false, false, false, {"1:1-5", "1:6-10"}},
        {"Unicode word boundaries", "这是 中文 词", "\\b中文\\b", false, false, true, {"1:4-6"}},
        {"whole word between CJK letters", "中文字 中文 词", "中文", false, true, false, {"1:5-7"}},
        {"Unicode digits", "x ٣٤ y", "\\d+", false, false, true, {"1:3-5"}},
        {"whole word with an expression tests the neighbours", "foo fooo_ xfoo", "fo+", false, true, true,
         {"1:1-4"}},
        {"an expression's own case flag and its required byte", "AB-1 ab-2 ÉX-3 x3", "(?i)(?:ab|éx)-\\d", true, false,
         true, {"1:1-5", "1:6-10", "1:11-15"}},
        {"a required byte that the line lacks", "AB 1\nAB-1", "(?i)ab-\\d", true, false, true, {"2:1-5"}},
        {"CRLF ends a line like LF", "x\r\nbar foo\r\nfoo", "foo$", false, false, true, {"2:5-8", "3:1-4"}},
        {"a lone CR is part of the line", "x\rfoo\n", "foo", false, false, false, {"1:3-6"}},
        {"a CR ending the last line stays", "foo\r", "foo\\r", false, false, true, {"1:1-5"}},
        {"empty lines count", "\n\nfoo\n", "foo", false, false, false, {"3:1-4"}},
        {"lines are counted over long stretches without a match", [] {
             std::string t;
             for (int i = 0; i < 9999; ++i) t += i % 7 ? "x\n" : "a longer line without it\r\n";
             return t + "foo\n" + std::string(5000, '\n') + "foo";
         }(), "foo", false, false, false, {"10000:1-4", "15001:1-4"}},
        {"a byte-order mark stays the first character", bom + "foo", "foo", false, false, false, {"1:2-5"}},
        {"so a line start does not see past it", bom + "foo\nfoo", "^foo", false, false, true, {"2:1-4"}},
    };
    for (const LineCase& c : cases) {
        // A fresh folder for each row, so that a file from the row before cannot add matches.
        ScratchDir dir;
        dir.file("a.md", c.text);
        SearchRequest r = request(dir.path.string(), c.query);
        r.case_sensitive = c.case_sensitive;
        r.whole_word = c.whole_word;
        r.use_regex = c.use_regex;
        // The spans are compared in order, so a row also checks that matches come from left to
        // right and from top to bottom.
        EXPECT_EQ(spans(answer(r)), c.expected) << c.name;
    }
}

TEST(SearchText, LineTextIsTheLineCutTo500Characters) {
    ScratchDir dir;
    std::string early = std::string(9, 'x') + "foo" + std::string(600, 'y');
    std::string late;
    // A loop is needed because a string can be filled only with single bytes, and this character
    // takes three. It puts foo at characters 550 to 552 of its line, beyond the cut at 500, so the
    // third line is not reported at all.
    for (int i = 0; i < 549; ++i) late += "中";
    late += "foo" + std::string(48, 'z');
    dir.file("a.md", "foo\r\n" + early + "\n" + late + "\n");
    auto found = answer(request(dir.path.string(), "foo"));
    ASSERT_EQ(spans(found), (std::vector<std::string>{"1:1-4", "2:10-13"}));
    EXPECT_EQ(found.matches[0].line_text, "foo");
    EXPECT_EQ(found.matches[1].line_text, early.substr(0, 500));

    // A match may end exactly at the cut, not past it; the cut counts characters, not bytes.
    std::string edge;
    for (int i = 0; i < 497; ++i) edge += "é";
    dir.file("a.md", edge + "foo" + "bar");
    found = answer(request(dir.path.string(), "foo"));
    // 497 characters and then foo end at character 500, so the exclusive end is 501 and the match
    // still fits. In bytes the match ends at 997, so a cut by bytes would lose it. `ob` covers
    // characters 500 and 501, one too many.
    ASSERT_EQ(spans(found), std::vector<std::string>{"1:498-501"});
    EXPECT_EQ(found.matches[0].line_text, edge + "foo");
    EXPECT_TRUE(answer(request(dir.path.string(), "ob")).matches.empty());
}

TEST(SearchText, AHostileExpressionEndsItsLineAndTheSearchGoesOn) {
    ScratchDir dir;
    // Exponential backtracking on the first line: the engine's limit ends that line only.
    dir.file("a.md", std::string(400, 'a') + "!b\nb\n");
    SearchRequest r = request(dir.path.string(), "(a|a)+$|b");
    r.use_regex = true;
    auto found = answer(r);
    // The first line also holds a b, which the second alternative could match, but the engine
    // gives up on that line before reaching it. So the b is lost, and incomplete has to say so.
    EXPECT_EQ(spans(found), std::vector<std::string>{"2:1-2"});
    EXPECT_EQ(found.scanned_files, 1u);
    EXPECT_TRUE(found.incomplete) << "the answer says matches may be missing";
    // The two flags differ: truncated means that the list or the walk was cut short, incomplete
    // that a line could not be searched to its end.
    EXPECT_FALSE(found.truncated);

    r.query = "b";
    EXPECT_FALSE(answer(r).incomplete);
}

TEST(SearchPattern, ErrorsCarryTheEngineDescription) {
    ScratchDir dir;
    dir.file("a.md", "a( (?=x) \\1");
    SearchRequest r = request(dir.path.string(), "a(");
    r.use_regex = true;
    // The text is a prefix for the user, meaning an invalid search expression, followed by the
    // engine's own message. Offset 2 is the end of `a(`, where the closing parenthesis was still
    // expected.
    EXPECT_EQ(failure(r), "无效的搜索表达式：missing closing parenthesis at offset 2");
    r.use_regex = false;
    // The same two characters are legal as plain text, so the error belongs to expressions only.
    EXPECT_EQ(spans(answer(r)), std::vector<std::string>{"1:1-3"});

    // What RE2 does not have is refused, so every accepted expression means what it means there.
    const std::pair<const char*, const char*> refused[] = {
        {"(?=x)", "look-around is not supported at offset 0"},
        {"a(?!x)", "look-around is not supported at offset 1"},
        {"(?<=a)b", "look-around is not supported at offset 0"},
        {"(?<!a)b", "look-around is not supported at offset 0"},
        {"(a)\\1", "back-references are not supported at offset 3"},
        {"(?<n>a)\\k<n>", "back-references and subroutine calls are not supported at offset 7"},
        {"(?P<n>a)(?P=n)", "back-references and subroutine calls are not supported at offset 8"},
        {"(a)\\g1", "back-references and subroutine calls are not supported at offset 3"},
        {"(?>a)", "atomic groups are not supported at offset 0"},
        {"a++", "possessive quantifiers are not supported at offset 2"},
        {"a{2}+", "possessive quantifiers are not supported at offset 4"},
        {"(a(?R)?)", "recursion and subroutine calls are not supported at offset 2"},
        {"(a)(?1)", "recursion and subroutine calls are not supported at offset 3"},
        {"(a)?(?(1)b|c)", "conditional groups are not supported at offset 4"},
        {"(*FAIL)", "backtracking control verbs are not supported at offset 0"},
        {"a\\Kb", "\\K is not supported at offset 1"},
        {"(?|(a)|(b))", "branch reset groups are not supported at offset 0"},
        {"\\C", "using \\C is disabled by the application at offset 2"},
    };
    // Must be set again, since the literal search above switched it off; otherwise the whole table
    // would be searched as plain text and nothing refused.
    r.use_regex = true;
    for (const auto& [expression, message] : refused) {
        r.query = expression;
        // The offset points at the refused construct itself: in `a{2}+` the extra plus is at 4, in
        // `(a)\1` the back-reference is at 3. The `\C` row is worded by the engine and gives the
        // place after it, 2.
        EXPECT_EQ(failure(r), std::string("无效的搜索表达式：") + message) << expression;
    }
    // The same characters where they are literal are fine.
    for (const char* accepted : {"[(?=]", "\\(?=x", "\\Q(?=\\1\\E", "[\\1]?", "a{2}", "a}+", "(?i)A", "(?P<n>a)",
                                 "a*?", "\\p{Han}", "[[:alpha:]]+", "[]a]"}) {
        r.query = accepted;
        // rfind with position 0 tests for a prefix, so this says only that the expression
        // compiled, not that it matched. The rows are look-alikes: in `a}+` the brace is an
        // ordinary character, so the plus is a plain repeat and not a possessive one, and in
        // `[]a]` the first bracket belongs to the set.
        EXPECT_NE(failure(r).rfind("无效的搜索表达式：", 0), 0u) << accepted << ": " << failure(r);
    }
}

// An empty text would match everywhere, so the search ends before the walk, as the zero file count
// shows. It is an ordinary empty answer, not an error, for plain text and expressions alike.
TEST(SearchPattern, AnEmptyQueryReadsNothing) {
    ScratchDir dir;
    dir.file("a.md", "anything");
    for (bool regex : {false, true}) {
        SearchRequest r = request(dir.path.string(), "");
        r.use_regex = regex;
        auto found = answer(r);
        EXPECT_TRUE(found.matches.empty());
        EXPECT_FALSE(found.truncated);
        EXPECT_EQ(found.scanned_files, 0u);
    }
}

// A set drops repeats and order, so use it only where order is free; comparing its size with the
// number of matches reveals a path reported twice.
std::set<std::string> files_of(const SearchResponse& response) {
    std::set<std::string> out;
    for (const auto& m : response.matches) out.insert(m.path);
    return out;
}

TEST(SearchWalk, NamesExtensionsAndSkippedFolders) {
    ScratchDir dir;
    const std::string root = dir.path.string();
    for (const char* name : {"Notes.MD", ".notes.md", "x.tar.TXT", "a.markdown", "c.Json", "Build/in.md",
                             "sub/deeper/in.py", "sub/.dot/in.md", "sub/build/in.md", "README", ".md", "a.",
                             "a.mdx", "a.md.bak", "node_modules/in.md", "build/in.md", ".git/in.md", "dist/in.md",
                             "bin/in.md", "vendor/in.md", "target/in.md", "__pycache__/in.md", ".cache/in.md",
                             "BIN/in.md"}) {
        dir.file(name, "hit\n");
    }
    auto found = answer(request(root, "hit"));
    // Extensions ignore case and only the last one counts, so `x.tar.TXT` is read and `a.md.bak`
    // is not; `.md` alone is a name without an extension. Skipped folder names are exact, so
    // `build` is left out at any depth, but `Build` and `BIN` are walked. A leading dot hides
    // folders but not files: `.notes.md` is read, `sub/.dot/in.md` is not.
    const std::set<std::string> expected = {
        root + "/Notes.MD", root + "/.notes.md",      root + "/x.tar.TXT",        root + "/a.markdown",
        root + "/c.Json",   root + "/Build/in.md",    root + "/sub/deeper/in.py", root + "/BIN/in.md"};
    EXPECT_EQ(files_of(found), expected);
    EXPECT_EQ(found.scanned_files, expected.size());

    // A root with a separator at its end gets none added.
    found = answer(request(root + "/sub/", "hit"));
    EXPECT_EQ(files_of(found), std::set<std::string>{root + "/sub/deeper/in.py"});
}

// The order in which a folder lists its entries is up to the file system, so the test states
// relations between positions and not one complete order.
TEST(SearchWalk, FilesOfAFolderComeBeforeItsSubfolders) {
    ScratchDir dir;
    const std::string root = dir.path.string();
    for (const char* name : {"a/x.md", "a/y.md", "a/b/x.md", "a/b/c/x.md", "a/d/x.md", "z.md", "e/x.md"}) {
        dir.file(name, "hit\n");
    }
    for (unsigned workers : {0u, 4u}) {
        auto found = answer(request(root, "hit"), workers);
        std::vector<std::string> order;
        for (const auto& m : found.matches) order.push_back(m.path.substr(root.size() + 1));
        ASSERT_EQ(order.size(), 7u);
        EXPECT_EQ(order[0], "z.md");
        // Each folder's own files first, then each subfolder whole, before the next one.
        auto position = [&](const std::string& p) { return std::find(order.begin(), order.end(), p) - order.begin(); };
        // The later of the two files must still come before the first subfolder, which covers both
        // of them whichever is listed first.
        EXPECT_LT(std::max(position("a/x.md"), position("a/y.md")), position("a/b/x.md"));
        EXPECT_LT(position("a/b/x.md"), position("a/b/c/x.md"));
        const auto b = position("a/b/x.md"), c = position("a/b/c/x.md"), d = position("a/d/x.md");
        // d between b and c would mean that the walk left a/b for a/d before finishing its
        // subfolder. Positions 3, 5 and 4 for b, c and d would fail, while 4, 5 and 3 pass.
        EXPECT_TRUE(d < b || d > c) << "a/b is walked whole before or after a/d";
    }
}

TEST(SearchWalk, TheSizeCapIsExactly4MiB) {
    ScratchDir dir;
    // `end` and its newline take 4 bytes, so the file is exactly kLargestFile bytes long, which is
    // still accepted. The second file has one byte more and is left out.
    std::string body = "end\n" + std::string(search::kLargestFile - 4, 'x');
    dir.file("exact.md", body);
    dir.file("over.md", body + "x");
    auto found = answer(request(dir.path.string(), "end"));
    EXPECT_EQ(files_of(found), std::set<std::string>{dir.path.string() + "/exact.md"});
    EXPECT_EQ(found.scanned_files, 1u) << "the larger file is not counted";
}

TEST(SearchWalk, UnreadableAndUnusualEntriesAreSkippedQuietly) {
    ScratchDir dir;
    const std::string root = dir.path.string();
    dir.file("good.md", "hit\n");
    // The word hit is plain ASCII here and a byte search would find it, but a file that is not
    // valid UTF-8 yields no match at all.
    dir.file("gbk.md", "\xD6\xD0\xCE\xC4 hit\n");  // "中文" stored as GBK: not UTF-8
    dir.file("sub/x.md", "hit\n");
    // Opening a FIFO for reading waits until someone writes to it, so the walk must check the kind
    // of an entry before opening it, or this test would hang.
    ASSERT_EQ(::mkfifo((root + "/pipe.md").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("..", (root + "/sub/up").c_str()), 0);        // a loop back to the root
    ASSERT_EQ(::symlink(".", (root + "/sub/self").c_str()), 0);       // and to itself
    ASSERT_EQ(::symlink("good.md", (root + "/link.md").c_str()), 0);  // links to files are followed
    ASSERT_EQ(::symlink("missing.md", (root + "/broken.md").c_str()), 0);
    dir.file(std::string("bad\xFF") + ".md", "hit\n");  // a name that is not text

    auto found = answer(request(root, "hit"));
    EXPECT_EQ(files_of(found), (std::set<std::string>{root + "/good.md", root + "/link.md", root + "/sub/x.md"}));
    // link.md and good.md are one real file, yet both are read and answered; only folders are
    // limited to a single visit. With sub/x.md and the GBK file that makes 4.
    EXPECT_EQ(found.scanned_files, 4u) << "the GBK file is counted, the FIFO, the broken link and the bad name not";

    // A root that does not exist, or that is a file, gives an empty answer and not an error; the
    // helper would record an error as a failure.
    EXPECT_EQ(answer(request(root + "/missing", "hit")).scanned_files, 0u);
    auto on_file = answer(request(root + "/good.md", "hit"));
    EXPECT_TRUE(on_file.matches.empty());
    EXPECT_EQ(on_file.scanned_files, 0u);
}

// files and links are relative to the root of a fresh folder, and a link target counts from the
// folder holding the link.
struct LinkedTree {
    const char* name;
    std::vector<std::string> files;                          // each holds one "hit"
    std::vector<std::pair<std::string, std::string>> links;  // where, to what
    std::size_t walked_files;                                // real files: each answered once
};

/// Ten levels, each with a real folder "n" and two links to it: every path doubles per level.
LinkedTree two_links_per_level() {
    // The tree has only 10 files, one per level. Each step down can be spelled n, l1 or l2, so the
    // deepest file has 3^9 = 19683 paths, and a walk that followed each spelling would show at
    // once in the counts.
    LinkedTree tree{"two links per level", {}, {}, 0};
    std::string level;
    for (int depth = 0; depth < 10; ++depth) {
        tree.files.push_back(level + "f.md");
        tree.links.push_back({level + "l1", "n"});
        tree.links.push_back({level + "l2", "n"});
        // Lengthened only after use, so that the file and links of a level sit beside the n they
        // lead into. On the last level n is never made, so those two links dangle and add nothing.
        level += "n/";
    }
    tree.walked_files = tree.files.size();
    return tree;
}

TEST(SearchWalk, EachRealFolderIsWalkedOnceHoweverManyLinksLeadToIt) {
    const std::vector<LinkedTree> trees = {
        {"links back up and to itself", {"a.md", "sub/b.md"}, {{"sub/up", ".."}, {"sub/self", "."}}, 2},
        {"links to one folder beside it", {"shared/x.md"}, {{"a", "shared"}, {"b/s", "../shared"}}, 1},
        {"links between two folders", {"p/x.md", "q/y.md"}, {{"p/to-q", "../q"}, {"q/to-p", "../p"}}, 2},
        two_links_per_level(),
    };
    for (const LinkedTree& tree : trees) {
        ScratchDir dir;
        const std::string root = dir.path.string();
        for (const std::string& file : tree.files) dir.file(file, "hit\n");
        for (const auto& [where, to] : tree.links) {
            // A link may sit in a folder that holds no file, like `b/s` in the second tree, so its
            // parent has to be created first.
            std::filesystem::create_directories(std::filesystem::path(root + "/" + where).parent_path());
            ASSERT_EQ(::symlink(to.c_str(), (root + "/" + where).c_str()), 0) << where;
        }
        for (unsigned workers : {0u, 3u}) {
            const auto found = answer(request(root, "hit"), workers);
            // Which spelling of the path is reported is left open; only the number of matches, of
            // files read and of different paths is compared.
            EXPECT_EQ(found.matches.size(), tree.walked_files) << tree.name << ", " << workers << " workers";
            EXPECT_EQ(found.scanned_files, tree.walked_files) << tree.name;
            EXPECT_EQ(files_of(found).size(), tree.walked_files) << tree.name << ": one path per file";
        }
    }
}

TEST(SearchWalk, TheScopeDecidesWhatIsReadAlsoThroughLinks) {
    ScratchDir dir;
    const std::string root = dir.path.string();
    dir.file("ws/ok.md", "hit\n");
    dir.file("denied/secret.md", "hit\n");
    dir.file("denied/inner/deep.md", "hit\n");
    ASSERT_EQ(::symlink("../denied", (root + "/ws/to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("../denied/secret.md", (root + "/ws/to-file.md").c_str()), 0);
    ASSERT_EQ(::symlink("../denied/inner", (root + "/ws/to-inner").c_str()), 0);
    std::vector<std::string> asked;
    search::SearchBounds bounds;
    // The callback must be given the resolved path. `ws/to-file.md` is spelled under ws, so this
    // prefix test can refuse it only when it sees `denied/secret.md`. For the same reason root
    // itself must not lead through a link.
    bounds.may_read = [&](std::string_view physical) {
        // Copied into a string of its own, since a view may not outlive the call.
        asked.emplace_back(physical);
        return !std::string_view(physical).starts_with(root + "/denied");
    };
    auto outcome = search::search_folder(request(root + "/ws", "hit"), 0, bounds);
    // Refers into outcome, so it must not be used after outcome is assigned again below.
    const auto& found = std::get<SearchResponse>(outcome);
    EXPECT_EQ(files_of(found), std::set<std::string>{root + "/ws/ok.md"});
    EXPECT_EQ(found.scanned_files, 1u);
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), root + "/ws/ok.md") != asked.end())
        << "a plain entry is asked about by its physical path too";

    // A root that is itself refused reads nothing.
    outcome = search::search_folder(request(root + "/denied", "hit"), 2, bounds);
    EXPECT_EQ(std::get<SearchResponse>(outcome).scanned_files, 0u);
}

TEST(SearchWalk, ACancelledSearchStopsAndSaysItIsTruncated) {
    ScratchDir dir;
    const std::string root = dir.path.string();
    for (int i = 0; i < 30; ++i) dir.file("d" + std::to_string(i) + "/f.md", "hit\n");
    for (unsigned workers : {0u, 3u}) {
        search::SearchBounds bounds;
        // Already cancelled before the first file, so nothing may be read. That is still an answer
        // and not an error, and truncated tells it apart from a search that found nothing.
        bounds.cancelled = [] { return true; };
        auto outcome = search::search_folder(request(root, "hit"), workers, bounds);
        const auto& at_once = std::get<SearchResponse>(outcome);
        EXPECT_TRUE(at_once.matches.empty());
        EXPECT_EQ(at_once.scanned_files, 0u);
        EXPECT_TRUE(at_once.truncated);

        // Cancelled while it walks: what was found stands, the rest is not read.
        std::atomic<int> reads{0};
        // Uses the permission callback as a counter of progress: the comma operator counts and
        // then permits. The counter is atomic because workers may ask at the same time.
        bounds.may_read = [&](std::string_view) { return ++reads, true; };
        bounds.cancelled = [&] { return reads.load() > 8; };
        outcome = search::search_folder(request(root, "hit"), workers, bounds);
        const auto& midway = std::get<SearchResponse>(outcome);
        // Cancelling starts with the ninth question, but work already under way may still finish,
        // so only an upper bound holds: fewer than the 30 files there are.
        EXPECT_LT(midway.matches.size(), 30u);
        EXPECT_TRUE(midway.truncated);
    }
}

// The order of calls is ask, then begin, then current for the ticket. A later ask alone makes the
// older ticket stale, before the new search begins, so the running one can stop early and let the
// next have its turn.
TEST(SearchTurns, AskingForANewSearchSupersedesTheOneRunning) {
    search::SearchTurns turns;
    turns.ask();
    turns.begin();
    const search::SearchTicket first = turns.current();
    EXPECT_FALSE(first.superseded());
    turns.ask();  // the second waits in line, and the first need not go on
    EXPECT_TRUE(first.superseded());
    turns.begin();
    EXPECT_FALSE(turns.current().superseded());
}

TEST(SearchLimit, TheListStopsAtTheLimitAndSaysSo) {
    ScratchDir dir;
    const std::string root = dir.path.string();
    dir.file("a.md", "x x x x x\n");
    SearchRequest r = request(root, "x");
    r.max_results = 3;
    auto found = answer(r);
    // The line holds five matches; the list ends with the third, in the middle of the line.
    EXPECT_EQ(spans(found), (std::vector<std::string>{"1:1-2", "1:3-4", "1:5-6"}));
    EXPECT_TRUE(found.truncated);

    dir.file("a.md", "x\nx\n");
    dir.file("sub/b.md", "x\n");
    // a.md gives two matches and sub/b.md one, exactly the limit of 3. With a limit of 4 the same
    // three matches leave room, so truncated is false.
    found = answer(r);
    EXPECT_EQ(found.matches.size(), 3u);
    EXPECT_TRUE(found.truncated) << "reaching the limit is truncation, even with nothing left";

    r.max_results = 4;
    found = answer(r);
    EXPECT_EQ(found.matches.size(), 3u);
    EXPECT_FALSE(found.truncated);
    EXPECT_EQ(found.scanned_files, 2u);

    // The walk ends with the file that filled the list: later files are not counted.
    dir.file("b.md", "x\nx\n");
    r.max_results = 2;
    found = answer(r);
    // a.md and b.md hold two matches each, so whichever comes first fills the list alone, and the
    // count does not depend on the order of the folder.
    EXPECT_EQ(found.scanned_files, 1u);
    EXPECT_TRUE(found.truncated);

    // Zero asks for the default limit, not for an empty or endless list. The 2100 lines must stay
    // above kDefaultLimit for the list to be cut.
    r.max_results = 0;
    std::string many;
    for (int i = 0; i < 2100; ++i) many += "x\n";
    dir.file("a.md", many);
    found = answer(r);
    EXPECT_EQ(found.matches.size(), search::kDefaultLimit);
    EXPECT_TRUE(found.truncated);
}

// The bound belongs to the command, not to search_folder, which the thread test below calls with a
// limit of 100000.
TEST(SearchLimit, TheCommandAnswersNoMoreThanItsOwnBoundWhateverThePageAsks) {
    testing_support::ScratchFamilies scope;
    testing_support::RecordingShell shell;
    testing_support::InlineTasks tasks;
    app::LaunchInfo launch{{"/usr/bin/zuvra-markdown"}, "/"};
    app::DispatchEnv env{shell, tasks, launch, &scope.families};
    std::string many;
    // 500 matches more than the bound, so the number returned is set by the cap and not by the
    // file running out.
    for (std::uint64_t i = 0; i < search::kLargestLimit + 500; ++i) many += "x\n";
    const std::string root = std::filesystem::path(scope.scratch.file("docs/a.md", many)).parent_path().string();
    // The last value is the largest 64-bit unsigned number, where adding one would wrap to zero.
    // The values are parsed from text so that they reach the command as JSON numbers from a page
    // would.
    for (const char* asked : {"10001", "100000000", "18446744073709551615"}) {
        std::optional<app::Answer> answer;
        app::json args = {{"root", root}, {"query", "x"}, {"caseSensitive", false}, {"wholeWord", false},
                          {"useRegex", false}, {"maxResults", app::json::parse(asked)}};
        app::route_call(app::Call{"search_in_folder", args, {}}, [&](app::Answer a) { answer = std::move(a); }, env);
        ASSERT_TRUE(answer->ok()) << answer->error_text();
        EXPECT_EQ(answer->value["matches"].size(), search::kLargestLimit) << asked;
        EXPECT_EQ(answer->value["truncated"], true) << asked;
    }
}

TEST(SearchLimit, ThreadsNeverChangeTheAnswer) {
    ScratchDir dir;
    // A constant seed gives the same tree on each run, so a failure can be repeated.
    std::mt19937 random(14);
    const std::string root = dir.path.string();
    std::vector<std::string> folders = {""};
    // Each new folder goes under one chosen from those made so far, which gives uneven depths. Its
    // number keeps the name unique, and the empty first entry stands for the root.
    for (int i = 0; i < 40; ++i) folders.push_back(folders[random() % folders.size()] + "d" + std::to_string(i) + "/");
    for (int i = 0; i < 300; ++i) {
        std::string text;
        // Up to 11 lines, about a third of them hits, so roughly 550 matches in 300 files. The
        // limits 1, 7 and 50 therefore stop the walk early, while 100000 lets it finish.
        for (int line = 0, lines = int(random() % 12); line < lines; ++line) {
            text += random() % 3 == 0 ? "has hit here\n" : "nothing\n";
        }
        dir.file(folders[random() % folders.size()] + "f" + std::to_string(i) + ".md", text);
    }
    for (std::uint64_t limit : {1u, 7u, 50u, 100000u}) {
        SearchRequest r = request(root, "hit");
        r.max_results = limit;
        const auto alone = answer(r, 0);
        for (unsigned workers : {1u, 3u, 11u}) {
            const auto together = answer(r, workers);
            // The matches are compared as a list, so workers that finish out of order must still
            // deliver in walk order.
            EXPECT_EQ(together.matches, alone.matches) << limit << " " << workers;
            EXPECT_EQ(together.truncated, alone.truncated);
            // Workers may read ahead of the file that fills the list; such files must not be
            // counted, or this number would vary with timing.
            EXPECT_EQ(together.scanned_files, alone.scanned_files) << limit << " " << workers;
        }
    }
}

// The text is compared byte for byte, which fixes the order of the keys and shows that Chinese
// text is written as UTF-8, not as escapes. incomplete is never set here and still appears, as
// false.
TEST(SearchAnswer, JsonKeysInRecordOrder) {
    SearchResponse response;
    response.matches.push_back(SearchMatch{"/r/a.md", 2, 4, "中文 foo", 4, 7});
    response.truncated = true;
    response.scanned_files = 9;
    EXPECT_EQ(search::to_json(response).dump(),
              R"({"matches":[{"path":"/r/a.md","line":2,"column":4,"line_text":"中文 foo","match_start":4,)"
              R"("match_end":7}],"truncated":true,"scanned_files":9,"incomplete":false})");
}

}  // namespace

namespace {

/// Every scalar value but the surrogates, as UTF-8.
template <typename F>
void each_scalar(F&& f) {
    // Starts after ASCII, so the one-byte form of UTF-8 is not needed below.
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string s;
        if (c < 0x800) {
            s = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            // The top 4 bits, then 6 and 6: U+212A splits into 2, 4 and 0x2A, which gives the
            // bytes E2 84 AA, the Kelvin sign used in the table above.
            s = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        } else {
            s = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                 char(0x80 | (c & 0x3F))};
        }
        f(c, s);
    }
}

// The byte-wise look-up before the expression relies on which scalars a case-insensitive match
// can meet; these check that against the expression engine's own case folding.
TEST(SearchPrefilter, OnlyKelvinAndLongSFoldIntoAscii) {
    // Compiled without case sensitivity, so a scalar from beyond ASCII matches only if it folds to
    // an ASCII character.
    auto compiled = search::Pattern::compile("[\\x00-\\x7f]", false);
    ASSERT_TRUE(std::holds_alternative<search::Pattern>(compiled));
    search::Matcher matcher(std::get<search::Pattern>(compiled));
    std::vector<char32_t> folding;
    each_scalar([&](char32_t c, const std::string& s) {
        if (matcher.find(s.data(), s.size()).outcome == search::Matcher::Outcome::Match) folding.push_back(c);
    });
    // Besides s and k, an ASCII letter can be looked up by its own two byte values. A third scalar
    // in this list would mean lines that the look-up passes over although the engine would match
    // them.
    EXPECT_EQ(folding, (std::vector<char32_t>{0x17F, 0x212A}));
}

TEST(SearchPrefilter, CaselessScriptsHaveNoOtherCase) {
    // No scalar outside the ranges folds into them, and none inside is a cased letter.
    auto folded = search::Pattern::compile("[\\x{2E80}-\\x{2FDF}\\x{3000}-\\x{303F}\\x{3040}-\\x{312F}"
                                           "\\x{3190}-\\x{31FF}\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}"
                                           "\\x{AC00}-\\x{D7A3}\\x{F900}-\\x{FAFF}\\x{20000}-\\x{3FFFF}]",
                                           false);
    // Case-sensitive on purpose, so that each letter is judged by its own category and not by that
    // of its counterpart.
    auto cased = search::Pattern::compile("[\\p{Lu}\\p{Ll}\\p{Lt}]", true);
    ASSERT_TRUE(std::holds_alternative<search::Pattern>(folded));
    ASSERT_TRUE(std::holds_alternative<search::Pattern>(cased));
    search::Matcher in_ranges(std::get<search::Pattern>(folded));
    search::Matcher cased_letter(std::get<search::Pattern>(cased));
    int checked = 0;
    each_scalar([&](char32_t c, const std::string& s) {
        const bool inside = in_ranges.find(s.data(), s.size()).outcome == search::Matcher::Outcome::Match;
        // Works in both directions: a scalar outside the ranges that folds into them would match
        // here while caseless_script says no, and a range that differs between the two lists shows
        // up as well.
        EXPECT_EQ(inside, search::caseless_script(c)) << std::hex << unsigned(c);
        if (search::caseless_script(c)) {
            EXPECT_NE(cased_letter.find(s.data(), s.size()).outcome, search::Matcher::Outcome::Match)
                << std::hex << unsigned(c);
            ++checked;
        }
    });
    // Makes sure that the inner check really ran. The last range alone, U+20000 to U+3FFFF, holds
    // 131072 scalars.
    EXPECT_GT(checked, 100000);
}

}  // namespace
