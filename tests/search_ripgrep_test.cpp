// The folder search against ripgrep on generated trees: for each query, both must find the same
// matches (file, line, start and end), once ripgrep's byte offsets are turned into characters and
// the rules ripgrep does not share are applied to its answer: only the first 500 characters of a
// line are searched, and files that are not UTF-8 have no matches.

#include "search/search_folder.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

// POSIX leaves this declaration to the program. run passes it on so that the child gets this
// process's environment.
extern char** environ;

namespace {

using Found = std::tuple<std::string, std::uint64_t, std::uint64_t, std::uint64_t>;  // path, line, start, end

/// Runs a program and answers its standard output, or nothing when it could not be started.
std::optional<std::string> run(const std::vector<std::string>& args, int* status) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and the inherited read end is
    // closed because only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the spawn call; the cast only
    // satisfies the char* signature.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // The spawned program finds the end of its arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    // Reading goes on until read gives 0 or an error. End of file comes only once every write end
    // is closed, hence the parent's close above. Waiting for the child before draining the pipe
    // could hang, since a child with more output than the pipe holds blocks in its write and never
    // exits.
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
    ::close(out[0]);
    ::waitpid(pid, status, 0);
    return text;
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "é" is C3
// A9: C3 counts, A9 does not, so the answer is 1. The bytes must be valid UTF-8 for the count to
// mean characters.
std::size_t scalars(std::string_view bytes) {
    return std::size_t(std::count_if(bytes.begin(), bytes.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct Query {
    std::string query;
    bool case_sensitive, whole_word, use_regex;
    // Written by hand for each query: literal text has its special characters escaped, so the
    // plain query a.b becomes a\.b, and a whole-word search is wrapped in \b.
    std::string rg_pattern;  // what ripgrep is given for the same search
};

/// ripgrep's matches, in the engine's terms.
std::vector<Found> ripgrep(const std::string& root, const Query& q, const std::set<std::string>& not_utf8) {
    // --no-ignore and --hidden switch off ripgrep's own filtering, so that the globs below and the
    // size limit decide which files count. The limit is 4 MiB in bytes, the same size the
    // generated tree probes.
    std::vector<std::string> args = {"rg", "--json", "--no-ignore", "--hidden", "-L", "--max-filesize", "4194304",
                                     // every file as text, and a byte-order mark kept as a character
                                     "-a", "-E", "none", q.case_sensitive ? "-s" : "-i"};
    // --iglob ignores case, so Notes.MD and i.TOML are searched, while skip.bak and README match
    // no pattern and are left out.
    for (const char* ext : {"md", "js", "ts", "rs", "py", "txt", "yml", "xml", "htm", "css", "tsx", "jsx", "json",
                            "yaml", "toml", "html", "scss", "markdown"}) {
        args.push_back("--iglob");
        args.push_back(std::string("*.") + ext);
    }
    // The trailing slash confines each pattern to folders. -g respects case, so build/ is skipped
    // but Build/ is searched.
    for (const char* folder : {".git", ".svn", "dist", ".idea", "build", ".next", ".vscode", ".gradle",
                               "node_modules", "target", ".cache", "vendor", "bin", "__pycache__", ".*"}) {
        args.push_back("-g");
        args.push_back(std::string("!") + folder + "/");
    }
    args.push_back("-e");
    args.push_back(q.rg_pattern);
    args.push_back(root);
    int status = 0;
    auto out = run(args, &status);
    if (!out) {
        ADD_FAILURE() << "ripgrep (rg) is not installed; scripts/setup.sh installs it";
        return {};
    }
    // ripgrep exits with 0 when it found something and 1 when it found nothing; higher codes are
    // errors.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "rg failed for " << q.rg_pattern;

    std::vector<Found> found;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        // With --json each output line is one object. Records that only mark the start or end of a
        // file, or sum up the run, carry no matches.
        auto record = nlohmann::json::parse(line);
        if (record["type"] != "match") continue;
        const auto& data = record["data"];
        const std::string path = data["path"]["text"];
        // This has to come before the line text is read: ripgrep reports a line that is not UTF-8
        // under "bytes" instead of "text". The paths compare equal because both are built on the
        // same root.
        if (not_utf8.count(path)) continue;
        std::string text = data["lines"]["text"];
        // A CR goes only when it stands directly before the LF. A lone CR, as in the generated
        // "\rtail foo", stays and counts as a character.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
            if (!text.empty() && text.back() == '\r') text.pop_back();
        }
        for (const auto& sub : data["submatches"]) {
            const std::size_t start = sub["start"], end = sub["end"];
            // Byte offsets become 1-based character columns with an exclusive end. In "中文 foo" the
            // match covers bytes 7 to 10; the first 7 bytes hold 3 characters, so s is 3, e is 6,
            // and the stored columns are 4 and 7.
            const std::size_t s = scalars(std::string_view(text).substr(0, start));
            const std::size_t e = s + scalars(std::string_view(text).substr(start, end - start));
            // A match ending exactly with character 500 has e equal to 500 and is kept; one that
            // reaches beyond it is dropped whole.
            if (e > 500) continue;  // past the searched part of the line
            found.emplace_back(path, data["line_number"], s + 1, e + 1);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<Found> engine(const std::string& root, const Query& q) {
    search::SearchRequest r;
    r.root = root;
    r.query = q.query;
    r.case_sensitive = q.case_sensitive;
    r.whole_word = q.whole_word;
    r.use_regex = q.use_regex;
    // High enough not to trim the answer: 60 files of at most 30 lines with 500 searched
    // characters give 900,000 even at one match per character.
    r.max_results = 1'000'000;
    auto outcome = search::search_folder(r);
    EXPECT_TRUE(std::holds_alternative<search::SearchResponse>(outcome));
    std::vector<Found> found;
    if (auto* response = std::get_if<search::SearchResponse>(&outcome)) {
        for (const auto& m : response->matches) found.emplace_back(m.path, m.line, m.match_start, m.match_end);
    }
    // Both sides must be sorted the same way for std::set_difference in the test.
    std::sort(found.begin(), found.end());
    return found;
}

/// A tree of text made from words that exercise case, whole words, CJK, accents and emoji.
struct GeneratedTree {
    testing_support::ScratchDir dir;
    std::set<std::string> not_utf8;

    explicit GeneratedTree(unsigned seed) {
        static const std::array<const char*, 30> words = {
            "foo", "Foo", "FOO", "foobar", "barfoo", "bar_foo", "foo_", "fooo", "café", "Café", "CAFÉ", "cafés",
            "über", "Über", "naïve", "中文", "中文字", "这是", "测试", "😀", "👍🏽", "#tag", "a.b", "axb", "x(y)",
            "2024", "٣٤", "_", "été", "ÉTÉ"};
        static const std::array<const char*, 6> gaps = {" ", " ", "  ", "\t", ", ", "-"};
        static const std::array<const char*, 12> names = {"a.md", "Notes.MD", "b.txt", "c.js", "d.json", "e.py",
                                                          "f.yaml", "g.html", "h.markdown", "skip.bak", "README",
                                                          "i.TOML"};
        static const std::array<const char*, 9> folders = {"", "sub/", "sub/deep/", "Build/", "build/",
                                                           ".hidden/", "node_modules/", "x/y/z/", "docs/"};
        // The generator's sequence is fixed by its seed, so a failing seed can be run again.
        std::mt19937 random(seed);
        auto pick = [&](const auto& list) { return std::string(list[random() % list.size()]); };
        for (int file = 0; file < 60; ++file) {
            const std::string endings[] = {"\n", "\r\n"};
            const std::string ending = endings[random() % 2];
            const bool bom = random() % 8 == 0;
            std::string text;
            for (int line = 0, lines = 1 + int(random() % 30); line < lines; ++line) {
                std::string l = bom && line == 0 ? "\xEF\xBB\xBF" : "";  // the mark is line 1's first character
                const bool long_line = random() % 10 == 0;
                // 300 words, each followed by a gap, make at least 600 characters, so a long line
                // always passes the 500-character limit.
                for (int w = 0, count = long_line ? 300 : 1 + int(random() % 12); w < count; ++w) {
                    l += pick(words);
                    l += pick(gaps);
                }
                if (random() % 15 == 0) l += "\rtail foo";  // a lone CR is part of the line
                // Where a long line is cut, put a space so that the cut itself makes no word edge.
                if (scalars(l) > 500) {
                    std::size_t at = 0;
                    // Stops just after the first byte of character 500; the next loop steps over
                    // the rest of that character. at then points to character 501, which exists
                    // because the line has more than 500.
                    for (std::size_t n = 0; n < 500; ++at) n += (static_cast<unsigned char>(l[at]) & 0xC0) != 0x80;
                    while (at < l.size() && (static_cast<unsigned char>(l[at]) & 0xC0) == 0x80) ++at;
                    std::size_t next = at + 1;
                    while (next < l.size() && (static_cast<unsigned char>(l[next]) & 0xC0) == 0x80) ++next;
                    // Character 501 becomes a space whatever its byte length. Without it, "foobar"
                    // cut after "foo" would be a whole word to a search that sees 500 characters,
                    // but not to ripgrep, which sees the full line.
                    l.replace(at, next - at, " ");
                }
                text += l;
                // About half of the files end without a line ending, which covers an unterminated
                // last line.
                if (line + 1 < lines || random() % 2) text += ending;
            }
            // The file number keeps names unique, so no generated file overwrites another.
            const std::string name = pick(folders) + std::to_string(file) + "-" + pick(names);
            const std::string path = dir.file(name, text);
            if (random() % 12 == 0) {  // GBK bytes make it not UTF-8
                dir.file(name, text + "\xD6\xD0\xCE\xC4 foo\n");
                // The added line holds a plain "foo" that ripgrep would report, so the path is
                // recorded for ripgrep() to discard.
                not_utf8.insert(path);
            }
        }
        // The size cap: exactly 4 MiB is searched, one byte more is not.
        std::string big = "foo at the start\n" + std::string(4'194'304 - 17, 'x');
        // The first line is 17 bytes long, so big is exactly 4,194,304 bytes and its "foo" must be
        // found; the extra byte in over.md must keep that file out of both answers.
        dir.file("sub/exact.md", big);
        dir.file("sub/over.md", big + "x");
    }
};

TEST(SearchAgainstRipgrep, SameMatchesOnGeneratedTrees) {
    const std::vector<Query> queries = {
        {"foo", false, false, false, "(?:foo)"},
        {"Foo", true, false, false, "Foo"},
        {"foo", false, true, false, "\\bfoo\\b"},
        {"FOO", true, true, false, "\\bFOO\\b"},
        {"fo+\\w*", false, false, true, "fo+\\w*"},
        {"\\bfo+", true, false, true, "\\bfo+"},
        {"中文", false, false, false, "中文"},
        {"中文", false, true, false, "\\b中文\\b"},
        {"café", false, false, false, "café"},
        {"été", false, true, false, "\\bété\\b"},
        {"Über", true, false, false, "Über"},
        {"😀", false, false, false, "😀"},
        {"\\d+", false, false, true, "\\d+"},
        {"a.b", false, false, false, "a\\.b"},
        {"a.b", false, false, true, "a.b"},
        {"x(y)", false, false, false, "x\\(y\\)"},
        {"#tag", false, false, false, "#tag"},
        {"tail foo", false, false, false, "tail foo"},
        {"[ç-ü]\\w", false, false, true, "[ç-ü]\\w"},
    };
    for (unsigned seed : {1u, 2u, 3u}) {
        GeneratedTree tree(seed);
        const std::string root = tree.dir.path.string();
        for (const Query& q : queries) {
            const auto expected = ripgrep(root, q, tree.not_utf8);
            const auto actual = engine(root, q);
            // Two empty answers would agree without proving anything, so each query must match
            // something in every tree.
            EXPECT_FALSE(expected.empty()) << q.query << ": the tree should hold matches";
            EXPECT_EQ(actual.size(), expected.size()) << "seed " << seed << " query " << q.query;
            std::vector<Found> missing, extra;
            // Equal counts can hide different matches, so both directions are compared. Repeated
            // entries count separately here, so a match reported twice shows up as extra.
            std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                                std::back_inserter(missing));
            std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                                std::back_inserter(extra));
            // Five examples in each direction keep a broad failure readable; the size check above
            // gives the full counts.
            for (std::size_t i = 0; i < std::min<std::size_t>(missing.size(), 5); ++i) {
                const auto& [p, l, s, e] = missing[i];
                ADD_FAILURE() << q.query << " missed " << p << ":" << l << ":" << s << "-" << e;
            }
            for (std::size_t i = 0; i < std::min<std::size_t>(extra.size(), 5); ++i) {
                const auto& [p, l, s, e] = extra[i];
                ADD_FAILURE() << q.query << " found more " << p << ":" << l << ":" << s << "-" << e;
            }
        }
    }
}

}  // namespace
