/*
 * Pins how a document path becomes a key and where the cache folder goes. A path is normalised
 * (backslashes to slashes, outer white space cut, letters lowered) and then hashed, so spellings
 * that differ only in these ways share a key, while content is hashed byte for byte. The folder
 * tests set XDG_DATA_HOME themselves, and their fixture restores it.
 */
#include "cloud/sync/doc_key.hpp"
#include "cloud/sync/unicode_text.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

using cloud::doc_key_for;

TEST(CloudDocKeys, PathsThatShareAKey) {
    const std::vector<std::vector<std::string>> same = {
        {"Notes\\A.md", "notes/a.md", " notes/a.md ", "\u3000\tnotes/a.md\u00a0\u2029"},
        {"\\notes\\a.md", "/notes/a.md", "/NOTES/A.MD"},  // the replacement comes before trimming
        {"ÄRGER/Ölen.md", "ärger/ölen.md"},
        {"\u0130.md", "i\u0307.md"},  // one capital, two lower-case characters
        {"ΟΔΟΣ/a.md", "οδος/a.md"},
        {"ΣΑΣ.md", "σασ.md"},  // the "m" after the full stop counts as a cased letter that follows
        {"ΌΣ.", "ός."},         // nothing cased follows: the trailing full stop is case-ignorable
    };
    for (const auto& group : same) {
        for (const auto& path : group) EXPECT_EQ(doc_key_for(path), doc_key_for(group[0])) << path;
    }
    // A capital sigma at the end of a word lowers to the final form, while a small sigma already
    // in the text stays as it is, so the two keys differ.
    EXPECT_NE(doc_key_for("ΌΣ."), doc_key_for("όσ."));
    // The slash is neither cased nor case-ignorable, so the sigma before it ends its word and
    // becomes U+03C2.
    EXPECT_EQ(cloud::unicode_lower("ΟΔΟΣ/a.md"), "οδο\u03c2/a.md");
    EXPECT_EQ(cloud::unicode_lower("ΣΑΣ.md"), "σασ.md");
    EXPECT_EQ(cloud::unicode_lower("ΌΣ."), "ός.");
}

// The key follows the text alone: a leading slash, a doubled slash and a "./" each count, as no
// path is resolved.
TEST(CloudDocKeys, PathsThatDoNot) {
    const std::vector<std::pair<std::string, std::string>> differ = {
        {"/notes/a.md", "notes/a.md"},
        {"notes//a.md", "notes/a.md"},
        {"./a.md", "a.md"},
        {"notes/ a.md", "notes/a.md"},  // white space inside stays
        {"a.md\u200b", "a.md"},         // a zero-width space is not white space
    };
    for (const auto& [a, b] : differ) EXPECT_NE(doc_key_for(a), doc_key_for(b)) << a << " | " << b;
}

TEST(CloudDocKeys, KeysAndHashesHaveTheirForm) {
    // SHA-256 of "notes/a.md" and of the empty text, cut to 32 digits.
    EXPECT_EQ(doc_key_for("Notes\\A.md"), "b33a8099b01219568f1660eb604d897c");
    EXPECT_EQ(doc_key_for(""), "e3b0c44298fc1c149afbf4c8996fb924");
    EXPECT_EQ(doc_key_for(" \t "), doc_key_for(""));
    for (const std::string path : {"", "x", "很长的路径/文件.md"}) {
        auto key = doc_key_for(path);
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // The first 32 digits are the key of the empty path above; a content hash keeps all 64.
    EXPECT_EQ(cloud::content_sha(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Line endings, a byte order mark and trailing blanks are not normalised, so each of them
    // changes the hash.
    EXPECT_NE(cloud::content_sha("a\nb\n"), cloud::content_sha("a\r\nb\r\n"));
    EXPECT_NE(cloud::content_sha("\xEF\xBB\xBF# a"), cloud::content_sha("# a"));
    EXPECT_NE(cloud::content_sha("a "), cloud::content_sha("a"));
}

struct CacheDir : ::testing::Test {
    testing_support::ScratchDir dir;
    std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ~CacheDir() override {
        if (saved.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", saved.c_str(), 1);
    }
};

TEST_F(CacheDir, CreatedBelowTheDataFolderAndTheSameEveryTime) {
    setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
    auto first = cloud::cloud_cache_dir();
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(first.path, (dir.path / "data" / "com.zuvra.markdown" / "cloud-docs").string());
    EXPECT_TRUE(std::filesystem::is_directory(first.path));
    // The folder exists by now, which must count as success.
    auto second = cloud::cloud_cache_dir();
    EXPECT_EQ(second.error, "");
    EXPECT_EQ(second.path, first.path);
}

TEST_F(CacheDir, ACreationThatFailsSaysWhy) {
    // A regular file in the folder's place makes the creation fail for root too, which a
    // permission bit would not.
    const auto blocker = dir.file("data", "a file where the folder belongs");
    setenv("XDG_DATA_HOME", blocker.c_str(), 1);
    auto outcome = cloud::cloud_cache_dir();
    EXPECT_EQ(outcome.path, "");
    EXPECT_EQ(outcome.error.rfind("创建云文档缓存目录失败：", 0), 0u) << outcome.error;
    // The reason after the prefix varies by system, so only its presence is checked.
    EXPECT_GT(outcome.error.size(), std::string("创建云文档缓存目录失败：").size());
}

}  // namespace
