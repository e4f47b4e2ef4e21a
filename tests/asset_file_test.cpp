/*
 * Tests app::open_asset, which turns an asset address into an open file with its size or into a
 * refusal with a status and text. Each test builds files under a scratch home, encodes their paths
 * with address() and opens them, either directly or through outcome(), which folds both kinds of
 * result into one string. The fixture's scope decides what may be read, so one test passes a null
 * scope to see what happens without it.
 */
#include "app/asset_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

namespace {

using testing_support::ScratchDir;
namespace fs = std::filesystem;

// Every byte but letters, digits, '.', '-' and '_' is percent-encoded, the slashes too: "/a b"
// ends as %2Fa%20b. The bytes are read as unsigned char because isalnum() does not take negative
// values and c >> 4 indexes kHex.
std::string address(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "asset://localhost/";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

struct AssetFiles : ::testing::Test {
    // The members after this one are initialised in order and each uses earlier ones, so they must
    // not be reordered.
    ScratchDir scratch;
    std::string home = scratch.path.string() + "/home";
    families::ScopeFolders folders = testing_support::scope_folders(home, scratch.path.string());
    families::FsScope scope = families::FsScope::standard(folders);

    /// "served <size>" or "<status> <text>".
    std::string outcome(const std::string& uri, const families::FsScope* with = nullptr) {
        auto opened = app::open_asset(uri, with ? with : &scope);
        // The caller owns the opened descriptor and closes it here; the size is already in the
        // result.
        if (auto* file = std::get_if<app::AssetFile>(&opened)) {
            ::close(file->fd);
            return "served " + std::to_string(file->size);
        }
        const auto& refusal = std::get<app::AssetRefusal>(opened);
        return std::to_string(refusal.status) + " " + refusal.text;
    }
};

TEST_F(AssetFiles, ServeWhatTheFileSystemFamilyMayReadAndNothingElse) {
    const std::string picture = scratch.file("home/图片/a b.png", "12345");
    const std::string profile = scratch.file("home/.local/share/com.zuvra.markdown/webkitgtk/localstorage/x.db", "s");
    const std::string cache = scratch.file("home/.cache/com.zuvra.markdown/webkitgtk/hsts-storage.sqlite", "s");
    const std::string link = home + "/图片/link.png";
    // The link lies in a readable folder but its target does not; the refusal below names the
    // link.
    fs::create_symlink(profile, link);
    const std::string fifo = home + "/图片/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const std::pair<std::string, std::string> cases[] = {
        {address(picture), "served 5"},
        {address("/etc/shadow"), "403 forbidden path: /etc/shadow"},
        {address("/proc/self/environ"), "403 forbidden path: /proc/self/environ"},
        {address(home + "/../../../../../../etc/passwd"), "403 forbidden path: " + home + "/../../../../../../etc/passwd"},
        {address(profile), "403 forbidden path: " + profile},
        {address(cache), "403 forbidden path: " + cache},
        {address(link), "403 forbidden path: " + link},
        // Opening a pipe for reading would wait for a writer: it is refused at once.
        {address(fifo), "403 failed to read " + fifo + ": not a regular file"},
        {address(home + "/图片"), "403 failed to read " + home + "/图片: Is a directory (os error 21)"},
        {address(home + "/gone.png"), "404 not found"},
        {"asset://localhost/relative.png", "400 bad asset address"},
    };
    for (const auto& [uri, expected] : cases) EXPECT_EQ(outcome(uri), expected) << uri;
}

TEST_F(AssetFiles, FilesLargerThanAnImageCanBeAreRefused) {
    // Sparse: the size is what counts, not the blocks on disk.
    auto sized = [&](const std::string& name, std::uint64_t size) {
        const std::string path = scratch.file("home/" + name, "");
        fs::resize_file(path, size);
        return path;
    };
    const std::string exact = sized("exact.png", app::kLargestAsset);
    const std::string over = sized("over.png", app::kLargestAsset + 1);
    // 6 GiB does not fit in 32 bits: cut to them it would pass for 2 GiB.
    const std::string huge = sized("huge.png", 6ull << 30);
    // The limit itself is still served; one byte more is refused.
    EXPECT_EQ(outcome(address(exact)), "served " + std::to_string(app::kLargestAsset));
    EXPECT_EQ(outcome(address(over)), "413 file too large: " + over);
    EXPECT_EQ(outcome(address(huge)), "413 file too large: " + huge);
}

TEST_F(AssetFiles, NothingIsServedBeforeTheScopeIsThere) {
    const std::string picture = scratch.file("home/a.png", "1");
    // outcome() replaces a null scope with the fixture's, so the call is made directly.
    auto opened = app::open_asset(address(picture), nullptr);
    ASSERT_TRUE(std::holds_alternative<app::AssetRefusal>(opened));
    EXPECT_EQ(std::get<app::AssetRefusal>(opened).status, 403);
}

}  // namespace
