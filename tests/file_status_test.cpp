/*
 * Covers how paths given to the program are examined: reading file status, trimming quotes,
 * resolving against a folder, and choosing the file to open from a command line. The later tests
 * build on the earlier ones, since picking a file argument involves quotes, relative paths and
 * recognising the program itself. The last test follows a second launch through to the shell,
 * which must be revealed and told about at most one file. Real files in a scratch folder back the
 * checks that touch the disk.
 */
#include "app/file_status.hpp"
#include "app/second_launch.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using testing_support::RecordingShell;
using testing_support::ScratchDir;

namespace {

// Sets access and modification time alike. With flags 0 a link would be followed, so the target's
// time would change.
void set_mtime(const std::string& path, time_t sec, long nsec) {
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The running test binary serves as the program's own path. It is an existing regular file, so
// skipping it as an argument cannot be put down to a failed existence check.
std::string own_exe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

TEST(StatFiles, ReportsEachPathInOrderFollowingLinks) {
    ScratchDir dir;
    std::string file = dir.file("a.md", "hello");
    // The nanoseconds are cut to whole milliseconds, not rounded: 987654321 ns becomes 987, giving
    // 1700000000987.
    set_mtime(file, 1700000000, 987654321);
    std::string folder = (dir.path / "sub").string();
    std::filesystem::create_directory(folder);
    set_mtime(folder, 1600000000, 5000000);
    std::string link = (dir.path / "link.md").string();
    std::filesystem::create_symlink(file, link);
    std::string dangling = (dir.path / "dangling.md").string();
    // The link itself exists but its target does not. Since links are followed, it has to be
    // reported as not existing.
    std::filesystem::create_symlink(dir.path / "gone", dangling);
    std::string missing = (dir.path / "missing.md").string();

    auto stats = app::stat_files({file, folder, link, dangling, missing, file});
    ASSERT_EQ(stats.size(), 6u);
    EXPECT_EQ(app::to_json(stats[0]).dump(),
              R"({"path":")" + file + R"(","mtime_ms":1700000000987,"size":5,"exists":true})");
    EXPECT_TRUE(stats[1].exists);
    EXPECT_EQ(stats[1].mtime_ms, 1600000000005u);
    EXPECT_EQ(stats[2].size, 5u) << "a link reports its target";
    EXPECT_EQ(stats[2].path, link);
    EXPECT_FALSE(stats[3].exists);
    EXPECT_EQ(app::to_json(stats[4]).dump(),
              R"({"path":")" + missing + R"(","mtime_ms":0,"size":0,"exists":false})");
    EXPECT_EQ(stats[5].path, file) << "duplicates are answered again";
}

TEST(StatFiles, TimeBefore1970IsZeroButExists) {
    ScratchDir dir;
    std::string file = dir.file("old.md");
    // One day before the epoch would be a negative number of milliseconds. The field reads 0
    // instead, so exists is what tells such a file from a missing one.
    set_mtime(file, -86400, 0);
    auto stats = app::stat_files({file});
    EXPECT_TRUE(stats[0].exists);
    EXPECT_EQ(stats[0].mtime_ms, 0u);
}

TEST(TrimQuotes, StripsOnlyOuterQuotes) {
    // Whole runs of quotes go from both ends, even when uneven: three in front and two behind
    // still leave x.md. A lone quote leaves an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {R"("a b.md")", "a b.md"}, {R"("""x.md"")", "x.md"}, {R"(a"b".md)", R"(a"b".md)"},
        {R"("")", ""},             {R"(")", ""},             {"plain", "plain"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(app::trim_quotes(in), out) << in;
}

TEST(AbsoluteNormalPath, ResolvesAgainstTheGivenFolder) {
    // An absolute path ignores the folder, "..", "." and doubled slashes are folded away, and a
    // trailing slash is dropped except for the root itself.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"notes.md", "/home/u/docs", "/home/u/docs/notes.md"},
        {"./a/../b//c.md", "/home/u", "/home/u/b/c.md"},
        {"../x.md", "/home/u/docs/", "/home/u/x.md"},
        {"/abs/./p/", "/ignored", "/abs/p"},
        {"/", "/ignored", "/"},
    };
    for (const auto& [path, cwd, out] : cases) EXPECT_EQ(app::absolute_normal_path(path, cwd), out) << path;
}

TEST(FirstFileArgument, TakesTheFirstExistingRegularFile) {
    ScratchDir dir;
    std::string first = dir.file("first file.md");
    std::string second = dir.file("second.md");
    std::string folder = (dir.path / "folder").string();
    std::filesystem::create_directory(folder);
    const std::string cwd = dir.path.string();

    // The option is passed over and the quotes are trimmed before the file is looked up.
    EXPECT_EQ(app::first_file_argument({own_exe(), "--automation", "\"" + first + "\"", second}, cwd), first);
    EXPECT_EQ(app::first_file_argument({own_exe(), "\"\"\"", folder, own_exe(), "missing.md", second}, cwd),
              second)
        << "quotes only, a folder, the program itself and a missing file are skipped";
    EXPECT_EQ(app::first_file_argument({own_exe(), "second.md"}, cwd), second) << "relative to the launch's folder";
    EXPECT_EQ(app::first_file_argument({own_exe(), "./folder/../second.md"}, cwd), second);
    EXPECT_EQ(app::first_file_argument({second}, cwd), std::nullopt) << "the first element is the program";
    EXPECT_EQ(app::first_file_argument({own_exe(), "-" + first}, cwd), std::nullopt);

    // The page knows paths only as Unicode text: a name that is not UTF-8 could only reach it as a
    // stand-in, which may be another file's real name.
    std::string bad = dir.file("bad\xff.md");
    std::string look_alike = dir.file("bad\xef\xbf\xbd.md");
    EXPECT_EQ(app::first_file_argument({own_exe(), bad, second}, cwd), second);
    EXPECT_EQ(app::first_file_argument({own_exe(), bad, look_alike}, cwd), look_alike);
}

TEST(IsCurrentExe, ComparesPathsNotText) {
    std::filesystem::path exe = own_exe();
    EXPECT_TRUE(app::is_current_exe(exe.string(), "/"));
    std::string doubled = exe.parent_path().string() + "//./" + exe.filename().string();
    EXPECT_TRUE(app::is_current_exe(doubled, "/"));
    EXPECT_TRUE(app::is_current_exe(exe.filename().string(), exe.parent_path().string()));
    // The longer path starts with the whole program path, so a mere prefix comparison would
    // wrongly match.
    EXPECT_FALSE(app::is_current_exe(exe.string() + ".md", "/"));
}

TEST(SecondLaunch, RevealsAndHandsOverOnlyTheFirstFile) {
    ScratchDir dir;
    std::string a = dir.file("a.md");
    dir.file("b.md");
    RecordingShell shell;

    // With no file argument the window is still revealed, but no event is sent.
    app::on_second_instance(shell, {"zuvra-markdown"}, dir.path.string());
    EXPECT_EQ(shell.reveals, 1);
    EXPECT_TRUE(shell.events.empty());

    // Both files exist in the folder, so the single event shows that the search stops at the
    // first.
    app::on_second_instance(shell, {"zuvra-markdown", "a.md", "b.md"}, dir.path.string());
    EXPECT_EQ(shell.reveals, 2);
    ASSERT_EQ(shell.events.size(), 1u);
    EXPECT_EQ(shell.events[0].first, "open-file");
    EXPECT_EQ(shell.events[0].second, a) << "absolute, from the other launch's folder";
}

}  // namespace
