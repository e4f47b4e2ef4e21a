#include "cloud/sync/doc_commands.hpp"
#include "cloud/sync/doc_download.hpp"
#include "cloud/sync/doc_key.hpp"

#include "cloud_docs_fixture.hpp"

#include <unistd.h>

#include <set>

namespace {

namespace fs = std::filesystem;
using cloud::json;
using testing_support::SignedInDocs;

TEST(ImagePlacement, InsideTheWorkspaceOrBesideTheFile) {
    using P = cloud::ImagePlacement;
    struct Case {
        std::string dest;
        std::optional<std::string> root;
        std::optional<P> placement;
    };
    // The base keeps the root as it was given ("/w//"), while the path below it is cleaned:
    // "/w/./notes//a.md" gives "notes/a.md". Outside the root, or without one, the file's own
    // folder is the base. A relative path, a path ending in a slash or the root itself gives no
    // placement.
    const Case cases[] = {
        {"/w/notes/a.md", "/w", P{"/w", "notes/a.md"}},
        {"/w/notes/a.md", "/w//", P{"/w//", "notes/a.md"}},
        {"/w/./notes//a.md", "/w", P{"/w", "notes/a.md"}},
        {"/w/a.md", "/W", P{"/w", "a.md"}},  // names compare with case: the file's folder serves
        {"/w/a.md", std::nullopt, P{"/w", "a.md"}},
        {"/w", "/w", std::nullopt},
        {"/w/", "/w", std::nullopt},
        {"a.md", std::nullopt, std::nullopt},
        {"/w/notes/", std::nullopt, std::nullopt},
        {"/a.md", std::nullopt, P{"/", "a.md"}},
        {"/w\\x/a.md", "/w", P{"/w\\x", "a.md"}},  // "\" is a name character here
    };
    for (const auto& c : cases) EXPECT_EQ(cloud::image_placement(c.dest, c.root), c.placement) << c.dest;
}

TEST(ImagePlacement, TargetsStayBelowTheBase) {
    const std::string sha(64, 'a');
    using V = std::vector<std::string>;
    struct Case {
        std::string doc_path, ref;
        std::optional<V> target;
    };
    // The reference is resolved from the document's folder: from notes/, "../images/x.png" gives
    // images/x.png, while "../../x.png" would climb above the base and is refused. A backslash or
    // a drive letter at the start refuses too, but further inside a backslash is part of one name.
    const Case cases[] = {
        {"notes/a.md", "images/x.png", V{"notes", "images", "x.png"}},
        {"notes/a.md", "../images/x.png", V{"images", "x.png"}},
        {"a.md", "./x.JPG", V{"x.JPG"}},
        {"a.md", "../x.png", std::nullopt},
        {"notes/a.md", "../../x.png", std::nullopt},
        {"notes/a.md", "img/../../../x.png", std::nullopt},
        {"a.md", "/etc/x.png", std::nullopt},
        {"a.md", "\\x.png", std::nullopt},
        {"a.md", "C:/x.png", std::nullopt},
        {"a.md", "x.sh", std::nullopt},
        {"a.md", "x.png/", V{"x.png"}},
        {"a.md", "img/..", std::nullopt},
        {"../a.md", "x.png", std::nullopt},
        {"a.md", "a\\..\\..\\x.png", V{"a\\..\\..\\x.png"}},
        // A name that could not be a file name refuses the whole reference: a NUL would cut
        // "img/x.md\0.png" to "img/x.md".
        {"a.md", std::string("img/x.md\0.png", 13), std::nullopt},
        {"a.md", "img/esc\x1b.png", std::nullopt},
        {"a.md", "img/nl\n.png", std::nullopt},
        {"a.md", "img/" + std::string(251, 'n') + ".png", V{"img", std::string(251, 'n') + ".png"}},
        {"a.md", "img/" + std::string(252, 'n') + ".png", std::nullopt},  // 256 bytes
        {std::string("no\x01tes/a.md"), "x.png", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cloud::image_target(c.doc_path, {c.ref, sha}), c.target) << c.doc_path << " + " << c.ref;
    }
    // The hash must be 64 lowercase hex digits. The second value is 6 + 58 = 64 characters long,
    // so its length alone would not refuse it.
    EXPECT_FALSE(cloud::image_target("a.md", {"x.png", std::string(64, 'A')}));
    EXPECT_FALSE(cloud::image_target("a.md", {"x.png", "../../" + std::string(58, 'a')}));
}

// Where a document's copy may go: clean names only, inside the cache when the cache is its
// workspace, and never through a link inside the cache.
TEST(Destination, CleanNamesInsideTheCacheWithoutLinks) {
    testing_support::ScratchDir scratch;
    const std::string top = scratch.path.string(), cache = top + "/cache";
    fs::create_directories(cache + "/notes");
    fs::create_directories(top + "/elsewhere");
    fs::create_symlink(top + "/elsewhere", cache + "/link");
    // The target does not exist, so the link is found only by looking at the link itself; a check
    // that follows it would see nothing there.
    fs::create_symlink(top + "/elsewhere/v.md", cache + "/file-link.md");
    SignedInDocs::write(cache + "/plain", "");
    fs::create_directories(top + "/w");
    fs::create_symlink(top + "/elsewhere", top + "/w/link");
    const std::string name255 = std::string(252, 'n') + ".md";
    struct Case {
        std::string dest;
        std::optional<std::string> root;
        bool placeable;
    };
    // Folders need not exist yet, as "new" shows. Links inside the cache are refused with and
    // without a root, so the cache is recognised by the destination itself.
    const Case cases[] = {
        {cache + "/notes/a.md", cache, true},
        {cache + "//new/./a.md", cache, true},
        {cache + "/a.md", std::nullopt, true},
        {cache + "/" + name255, cache, true},
        {cache + "/" + name255.substr(1) + "x.md", cache, false},  // 256 bytes
        {cache + "/../victim.md", cache, false},
        {cache + "/notes/../../victim.md", cache, false},
        {cache + "/..", cache, false},
        {top + "/elsewhere/a.md", cache, false},
        {"notes/a.md", cache, false},
        {cache + "/x" + std::string(1, '\0') + ".md", cache, false},
        {cache + "/bell\x07.md", cache, false},
        {cache + "/line\nbreak.md", cache, false},
        {cache + "/del\x7f.md", cache, false},
        {cache + "/link/a.md", cache, false},
        {cache + "/link/a.md", std::nullopt, false},
        {cache + "/file-link.md", cache, false},
        {cache + "/plain/a.md", cache, false},
        {cache + "/notes", cache, false},
        // The user's own workspace may hold links; only the cache is the program's.
        {top + "/w/link/a.md", top + "/w", true},
        {top + "/w/../elsewhere/a.md", top + "/w", false},
    };
    for (const auto& c : cases) {
        auto checked = cloud::check_destination(c.dest, c.root, cache);
        EXPECT_EQ(checked.ok(), c.placeable) << c.dest;
        if (!checked.ok()) {
            // Every refused case here gives the same message, whatever its reason, and it says
            // that nothing was written.
            EXPECT_EQ(checked.error().display(), "网络请求失败：云文档的名称无法用作本地文件名，未写入任何文件");
        }
    }
}

TEST(CloudCopyName, StampedInUtcPlusEight) {
    const std::int64_t march_1_2026_0605_utc = 1772345100;  // 14:05 in UTC+8
    EXPECT_EQ(cloud::cloud_copy_name("photo.png", march_1_2026_0605_utc), "photo (云端 2026-03-01 14-05).png");
    EXPECT_EQ(cloud::cloud_copy_name("photo.png", march_1_2026_0605_utc + 17 * 3600 + 25 * 60),
              "photo (云端 2026-03-02 07-30).png");  // 23:30 UTC
    // The last dot starts the extension, and the stamp goes before it.
    EXPECT_EQ(cloud::cloud_copy_name("a.b.gif", 0), "a.b (云端 1970-01-01 08-00).gif");
    // A dot at the start makes no extension, so the stamp goes last.
    EXPECT_EQ(cloud::cloud_copy_name(".png", 0), ".png (云端 1970-01-01 08-00)");
    // A time before 1970 counts as 0; five seconds earlier would otherwise read 07-59.
    EXPECT_EQ(cloud::cloud_copy_name("name.", -5), "name (云端 1970-01-01 08-00).");
    EXPECT_EQ(cloud::cloud_copy_name("plain", 951782400), "plain (云端 2000-02-29 08-00)");
}

struct Download : SignedInDocs {
    testing_support::ScratchDir work;
    std::string key = cloud::doc_key_for("notes/a.md");

    /// Stores the images and a document in notes/ linking to them.
    void seed_with_images(const std::vector<std::pair<std::string, std::string>>& images) {
        json assets = json::array();
        for (const auto& [ref, bytes] : images) {
            auto client = cloud::build_http_client(settings);
            auto request = cloud::authorised("POST", settings.api_base + "/v1/assets", token);
            request.header("Content-Type", "multipart/form-data; boundary=B");
            request.body = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"i.png\"\r\n\r\n" + bytes + "\r\n--B--\r\n";
            // A failing ASSERT leaves this helper only, not the test that called it.
            ASSERT_EQ(client->send(request)->status, 200);
            assets.push_back({{"ref_path", ref}, {"sha256", cloud::sha256_hex(bytes)}});
        }
        seed(key, {{"title", "a"}, {"rel_path", "notes/a.md"}, {"content", "# a"}, {"assets", assets}});
    }
    cloud::Result<cloud::CloudDocBody> download(std::optional<std::string> dest, std::optional<std::string> root) {
        return cloud::download_document(data_folder(), key, dest, root, settings);
    }
    std::size_t image_requests() {
        std::size_t n = 0;
        // The path must begin with the prefix and its last slash, so the uploads of
        // seed_with_images(), sent to /v1/assets without one, are not counted.
        for (auto& e : standin.log()) n += e["path"].get<std::string>().find("/api/v1/assets/") == 0;
        return n;
    }
    /// Every file below the scratch folders, relative to `work`.
    std::set<std::string> files() {
        std::set<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(work.path)) {
            // is_directory() follows links, so a link to a folder is left out. relative() resolves
            // them, so a link to a file is listed under its target's path.
            if (!e.is_directory()) out.insert(fs::relative(e.path(), work.path).string());
        }
        return out;
    }
};

TEST_F(Download, WithoutADestinationOnlyTheDocumentIsAnswered) {
    seed_with_images({{"img/x.png", "X"}});
    // A root alone places nothing: without a destination there is no document path to resolve the
    // references from.
    auto body = download(std::nullopt, work.path.string());
    ASSERT_TRUE(body.ok()) << body.error().display();
    EXPECT_EQ(body->content, "# a");
    ASSERT_EQ(body->assets.size(), 1u);
    EXPECT_EQ(image_requests(), 0u);
    EXPECT_TRUE(files().empty());
    auto answer = cloud::download_command(key, std::nullopt, std::nullopt, settings);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ((*answer)["assets"][0]["ref_path"], "img/x.png");
    // Sorted keys would put "assets" first, so this shows that the answer keeps its own field
    // order.
    EXPECT_EQ(answer->begin().key(), "doc_key");
}

TEST_F(Download, ImagesArePlacedWhereTheLinksPoint) {
    // The document lies in notes/, so "../shared/y.gif" goes to shared/, still inside the root.
    // The repeat of the first reference must cost no second request.
    seed_with_images({{"img/x.png", "X"}, {"../shared/y.gif", "Y"}, {"img/x.png", "X"}});
    const auto root = work.path.string();
    auto body = download(root + "/notes/a.md", root);
    ASSERT_TRUE(body.ok()) << body.error().display();
    EXPECT_EQ(read(work.path / "notes/img/x.png"), "X");
    EXPECT_EQ(read(work.path / "shared/y.gif"), "Y");
    // The document itself is not listed, since the download answers its text and writes only the
    // images.
    EXPECT_EQ(files(), (std::set<std::string>{"notes/img/x.png", "shared/y.gif"})) << "no temporary file is left";
    EXPECT_EQ(image_requests(), 2u) << "the second reference finds the first one's file";

    // The same bytes locally: no request.
    auto again = download(root + "/notes/a.md", root);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(image_requests(), 2u);
}

TEST_F(Download, ALocalImageWithOtherBytesIsKeptAndTheCloudsGoesBesideIt) {
    seed_with_images({{"x.png", "CLOUD"}});
    write(work.path / "notes/x.png", "LOCAL");
    // The copy's name holds the minute of the download, which may change while it runs, so the
    // times before and after are both accepted.
    const auto before = cloud::unix_now_secs();
    ASSERT_TRUE(download((work.path / "notes/a.md").string(), std::nullopt).ok());
    EXPECT_EQ(read(work.path / "notes/x.png"), "LOCAL");
    auto listed = files();
    ASSERT_EQ(listed.size(), 2u);
    listed.erase("notes/x.png");
    const std::string copy = *listed.begin();
    EXPECT_TRUE(copy == "notes/" + cloud::cloud_copy_name("x.png", before) ||
                copy == "notes/" + cloud::cloud_copy_name("x.png", cloud::unix_now_secs()))
        << copy;
    EXPECT_EQ(read(work.path / copy), "CLOUD");
}

TEST_F(Download, AHostileRecordWritesNothingOutsideItsFolder) {
    const std::string evil = "EVIL";
    write(work.path / "elsewhere/keep.png", "MINE");
    fs::create_directories(work.path / "doc");
    fs::create_symlink(work.path / "elsewhere", work.path / "doc/link");
    fs::create_symlink(work.path / "elsewhere/keep.png", work.path / "doc/file-link.png");
    // Without a root the base is doc/, so references that climb out of it are refused even within
    // the workspace. Others are absolute, pass through a link, would replace a linked file or have
    // no image extension; the clean one shows that the rest are skipped one by one.
    seed_with_images({{"../elsewhere/x.png", evil},
                      {"../../x.png", evil},
                      {"sub/../../up.png", evil},
                      {"/tmp/abs.png", evil},
                      {"link/through.png", evil},
                      {"file-link.png", evil},
                      {"script.sh", evil},
                      {"ok.png", evil}});
    const auto before = files();
    ASSERT_TRUE(download((work.path / "doc/a.md").string(), std::nullopt).ok());
    auto after = files();
    for (auto& f : before) after.erase(f);
    EXPECT_EQ(after, std::set<std::string>{"doc/ok.png"});
    EXPECT_EQ(read(work.path / "elsewhere/keep.png"), "MINE");
    EXPECT_FALSE(fs::exists(work.path / "elsewhere/through.png"));
    EXPECT_FALSE(fs::exists("/tmp/abs.png"));
}

// The stand-in's hostile documents, opened into the cache as a naive join of the cache and their
// paths would place them: what would leave the cache or could not be a file name is refused
// before any request, and image names that could not be file names are skipped.
TEST_F(Download, HostileNamesNeverBecomePaths) {
    standin.options({{"hostile_docs", true}});
    const std::string cache = *cloud::cloud_cache_path();
    fs::create_directories(cache);
    auto listed = cloud::list_docs_command(settings);
    ASSERT_TRUE(listed.ok()) << listed.error().display();
    ASSERT_EQ(listed->size(), 7u);
    const std::set<std::string> placeable = {"hostile-absolute"};  // "//tmp/victim.md" stays in the cache
    for (const auto& doc : *listed) {
        const std::string key = doc["doc_key"];
        SCOPED_TRACE(key);
        const std::string naive = cache + "/" + doc["rel_path"].get<std::string>();
        // The listing and earlier downloads have already made requests, so only the change in the
        // count is checked.
        const auto before = service_requests();
        auto answer = cloud::download_command(key, naive, cache, settings);
        EXPECT_EQ(answer.ok(), placeable.contains(key)) << (answer.ok() ? "" : answer.error().display());
        if (!answer.ok()) {
            EXPECT_EQ(answer.error().display(), "网络请求失败：云文档的名称无法用作本地文件名，未写入任何文件");
            EXPECT_EQ(service_requests(), before) << "refused before any request";
        }
        // In a clean place, the document opens and only its clean image names are written.
        auto clean = cloud::download_command(key, cache + "/" + key + ".md", cache, settings);
        ASSERT_TRUE(clean.ok()) << clean.error().display();
    }
    std::set<std::string> written;
    // The walk covers the whole home but names files relative to the cache, so a file that got out
    // of the cache shows up with a leading "..". The two session files lie there as well and are
    // taken out.
    for (auto& e : fs::recursive_directory_iterator(home.path)) {
        if (!e.is_directory()) written.insert(fs::relative(e.path(), cache).string());
    }
    written.erase("../cloud/session.json");
    written.erase("../cloud/session.lock");
    EXPECT_EQ(written, std::set<std::string>{}) << "no hostile image name became a file; img/x.md least of all";
    EXPECT_FALSE(fs::exists("/tmp/victim.png"));
}

TEST_F(Download, ADocumentPastItsLimitEndsTheTransfer) {
    // 65 MiB is just past the limit of 67108864 bytes, which is 64 MiB. The body also lacks the
    // other fields of a document, but the size error is the one reported.
    standin.set("/api/v1/docs/" + key, {{"huge_body", {{"mib", 65}, {"prefix", R"({"content": ")"}, {"suffix", R"("})"}}}});
    auto body = download((work.path / "a.md").string(), std::nullopt);
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().display(), "网络请求失败：response body larger than 67108864 bytes for url (" +
                                          settings.api_base + "/v1/docs/" + key + ")");
    EXPECT_TRUE(files().empty());
}

TEST_F(Download, BytesThatDoNotMatchTheirHashAreNotWritten) {
    const auto claimed = cloud::sha256_hex("PROMISED");
    seed(key, {{"title", "a"}, {"rel_path", "notes/a.md"}, {"content", "# a"},
               {"assets", {{{"ref_path", "x.png"}, {"sha256", claimed}}}}});
    standin.set("/api/v1/assets/" + claimed + "/content", {{"status", 200}, {"body", "SOMETHING ELSE"}});
    ASSERT_TRUE(download((work.path / "a.md").string(), std::nullopt).ok());
    // One request shows that the image was fetched and then dropped for its hash, not skipped
    // beforehand.
    EXPECT_EQ(image_requests(), 1u);
    EXPECT_TRUE(files().empty());
}

TEST_F(Download, ImageFailuresNeverFailTheDocument) {
    seed_with_images({{"gone.png", "G"}, {"here.png", "H"}});
    standin.set("/api/v1/assets/" + cloud::sha256_hex("G") + "/content", {{"status", 404}});
    auto body = download((work.path / "a.md").string(), std::nullopt);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(files(), std::set<std::string>{"here.png"});

    write(work.path / "blocked/placeholder", "");
    // Without write permission no image can be created in the folder, yet the document must still
    // be answered.
    fs::permissions(work.path / "blocked", fs::perms::owner_read | fs::perms::owner_exec);
    if (access((work.path / "blocked").c_str(), W_OK) != 0) {  // root writes anyway
        // EXPECT and not ASSERT, since a failure must not leave the test before the permissions
        // are put back.
        EXPECT_TRUE(download((work.path / "blocked/a.md").string(), std::nullopt).ok());
    }
    // Entries can be removed only from a writable folder, so this lets the scratch folder be
    // cleared.
    fs::permissions(work.path / "blocked", fs::perms::owner_all);
}

TEST_F(Download, DocumentFailuresEndTheCommand) {
    // Nothing has been seeded in this test, so the service does not know the document.
    EXPECT_EQ(download(std::nullopt, std::nullopt).error().display(), "服务端返回 404");
    // The answer is valid JSON but lacks the fields of a document, which counts as a decoding
    // failure.
    standin.set("/api/v1/docs/" + key, {{"body", {{"doc_key", "k"}}}});
    EXPECT_EQ(download((work.path / "a.md").string(), std::nullopt).error().display(),
              "网络请求失败：error decoding response body");
    EXPECT_TRUE(files().empty());
    // Signing out comes last because the calls above need the session.
    sign_out();
    EXPECT_EQ(download(std::nullopt, std::nullopt).error().display(), "尚未登录");
}

}  // namespace
