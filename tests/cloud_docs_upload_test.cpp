#include "cloud/sync/doc_commands.hpp"
#include "cloud/sync/doc_key.hpp"
#include "cloud/sync/doc_upload.hpp"
#include "cloud/sync/local_images.hpp"

#include "cloud_docs_fixture.hpp"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testing_support::SignedInDocs;
using cloud::json;

TEST(ImageLinks, WhichTargetsAreLocalImages) {
    testing_support::ScratchDir dir;
    const auto base = dir.path.string();
    // The svg and bmp files exist too, so their absence from the results comes from the file type
    // and not from a missing file.
    for (auto name : {"img/a.png", "img/A.PNG", "a.png", "b.jpeg", "c.webp", "d.gif", "e.JPG", "shared/s.png",
                      "x.svg", "y.bmp", "sp ace.png"}) {
        SignedInDocs::write(dir.path / "docs" / name, "bytes");
    }
    // A second s.png beside docs, with one also in docs/shared: the link ../shared/s.png has to
    // lead out of the document's folder to this one.
    SignedInDocs::write(dir.path / "shared/s.png", "up");
    // A folder whose name ends like an image must not be taken for one.
    fs::create_directories(dir.path / "docs/shots.png");
    struct Case {
        std::string target;
        std::string ref;  // empty: left out
    };
    // Outer white space is trimmed and a query or fragment is cut off before the file is looked
    // up, so a.png?v=2 finds a.png, while ?a.png leaves nothing to look up. Targets with a scheme,
    // in any case of letters, and absolute paths are left out, as are targets with a title or in
    // angle brackets.
    const Case cases[] = {
        {"img/a.png", "img/a.png"},
        {"  img/A.PNG\u00a0", "img/A.PNG"},
        {"a.png?v=2", "a.png"},
        {"a.png#top", "a.png"},
        {"a.png \"title\"", ""},
        {"<a.png>", ""},
        {"#a.png", ""},
        {"?a.png", ""},
        {"HTTPS://host/a.png", ""},
        {"data:image/png;base64,AAAA.png", ""},
        {"zuvra://localhost/a.png", ""},
        {"asset://localhost/a.png", ""},
        {"/a.png", ""},
        {"C:/pics/a.png", ""},
        {"x.svg", ""},
        {"y.bmp", ""},
        {"shots.png", ""},
        {"../shared/s.png", "../shared/s.png"},
        {"b.jpeg", "b.jpeg"},
        {"sp ace.png", "sp ace.png"},
        {"missing.png", ""},
    };
    for (const auto& c : cases) {
        const std::string text = "intro\n![alt](" + c.target + ") after";
        auto found = cloud::collect_local_images(text, base, "docs/post.md");
        if (c.ref.empty()) {
            EXPECT_TRUE(found.empty()) << c.target;
        } else {
            ASSERT_EQ(found.size(), 1u) << c.target;
            EXPECT_EQ(found[0].ref_path, c.ref);
            // The path is the folder and the reference joined as they are: a ".." stays in it and
            // is not resolved.
            EXPECT_EQ(found[0].path, (dir.path / "docs" / c.ref).string());
        }
    }
}

TEST(ImageLinks, ThePatternAndItsOrder) {
    using V = std::vector<std::string_view>;
    // This is a plain text pattern, not a Markdown parser: a link inside a code fence counts, and
    // the alternative text may run over a line break.
    EXPECT_EQ(cloud::image_link_targets("![a](1.png) text ![b\nc](2.png)\n```\n![c](3.png)\n```"),
              (V{"1.png", "2.png", "3.png"}));
    // The first closing bracket must be followed at once by the opening parenthesis, so nested
    // brackets in the alternative text hide the link.
    EXPECT_EQ(cloud::image_link_targets("![a [b]](x.png) ![ok](y.png)"), (V{"y.png"}));
    EXPECT_EQ(cloud::image_link_targets("![a](x\ny.png)"), (V{"x\ny.png"}));
    // An empty target is no match, and the search goes on to the next link.
    EXPECT_EQ(cloud::image_link_targets("![a]() ![b](z.png)"), (V{"z.png"}));
    // HTML images, reference links and links without a closing parenthesis are not found.
    EXPECT_EQ(cloud::image_link_targets("<img src=a.png> ![r][ref] ![x](unclosed"), V{});
    EXPECT_EQ(cloud::image_link_targets("!![a](b.png)"), (V{"b.png"}));
}

TEST(ImageLinks, TheDocumentsFolderIsTheBaseOfLinks) {
    testing_support::ScratchDir dir;
    SignedInDocs::write(dir.path / "blog/img/a.png", "1");
    SignedInDocs::write(dir.path / "img/a.png", "2");
    // The same link with the same base folder finds different files, depending only on the folder
    // part of the document's path.
    auto in_blog = cloud::collect_local_images("![](img/a.png)", dir.path.string(), "blog/post.md");
    ASSERT_EQ(in_blog.size(), 1u);
    EXPECT_EQ(in_blog[0].path, (dir.path / "blog/img/a.png").string());
    auto at_root = cloud::collect_local_images("![](img/a.png)", dir.path.string(), "post.md");
    ASSERT_EQ(at_root.size(), 1u);
    EXPECT_EQ(at_root[0].path, (dir.path / "img/a.png").string());
    // "\" is part of a name here, not a separator.
    EXPECT_TRUE(cloud::collect_local_images("![](img\\a.png)", dir.path.string(), "post.md").empty());
}

TEST(AssetsJson, WhatCountsAsAList) {
    using Refs = std::vector<cloud::DocAssetRef>;
    auto read = [](const char* text) {
        const json value = json::parse(text);
        return cloud::read_assets_json(&value);
    };
    // An empty list is a value of its own and not the same as no list. The upload depends on this:
    // an empty list is stored as it is, while no list makes it search the text.
    EXPECT_EQ(read("[]"), Refs{});
    EXPECT_EQ(read(R"([{"ref_path":"a.png","sha256":"h","other":1},["b.png","g"],{"ref_path":"c.png","asset_sha":"i"}])"),
              (Refs{{"a.png", "h"}, {"b.png", "g"}, {"c.png", "i"}}));
    // A list is taken whole or not at all, so a single bad element discards it. An array in quotes
    // is just text and is not parsed, and a lone object is not treated as a list of one.
    for (const char* none : {R"("[]")", R"({"ref_path":"a.png","sha256":"h"})", R"([["a.png"]])",
                             R"([["a.png","h","x"]])", R"([{"ref_path":"a.png"}])", R"([{"ref_path":1,"sha256":"h"}])",
                             R"([{"ref_path":"a.png","sha256":"h","asset_sha":"h"}])", R"([["a.png",5]])", "5", "null"}) {
        EXPECT_FALSE(read(none)) << none;
    }
    EXPECT_FALSE(cloud::read_assets_json(nullptr));
}

TEST(ImageForm, OnePartNamedFile) {
    using namespace std::string_literals;
    const auto boundary = cloud::new_form_boundary();
    // 67 characters, which is room for four groups of 16 digits with three hyphens between them.
    ASSERT_EQ(boundary.size(), 4 * 16 + 3);
    EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef-"), std::string::npos);
    EXPECT_NE(cloud::new_form_boundary(), boundary);
    // A quote or line break in the file name would end the header early, so they go out as %22 and
    // %0A. The content is built with an explicit length because its first byte is zero, which
    // would end a plain literal.
    EXPECT_EQ(cloud::image_form_body("B", "a\"b\n.png", std::string("\0\x01", 2)),
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a%22b%0A.png\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\n"s + std::string("\0\x01", 2) + "\r\n--B--\r\n");
    // The byte FF is not valid UTF-8 and is replaced by U+FFFD, the three bytes EF BF BD.
    EXPECT_NE(cloud::image_form_body("B", "bad\xff.png", "x").find("filename=\"bad\xEF\xBF\xBD.png\""), std::string::npos);
}

// Keeps the document's images in a scratch folder of their own, apart from the data folder that
// holds the session.
struct Upload : SignedInDocs {
    testing_support::ScratchDir work;

    cloud::Result<cloud::UploadResult> upload(cloud::UploadRequest request) {
        return cloud::upload_document(data_folder(), request, settings);
    }
    json stored(const std::string& key) {
        auto [status, body] = service("GET", "/v1/docs/" + key);
        EXPECT_EQ(status, 200) << body;
        return json::parse(body);
    }
    std::vector<std::string> methods_and_paths() {
        std::vector<std::string> out;
        for (auto& entry : standin.log()) {
            std::string path = entry["path"];
            // Cutting four characters takes off "/api" and leaves the slash before v1.
            if (path.rfind("/api/", 0) == 0) out.push_back(entry["method"].get<std::string>() + " " + path.substr(4));
        }
        return out;
    }
};

TEST_F(Upload, ImagesAreStoredOnceUnderTheirHashAndListedInTextOrder) {
    write(work.path / "notes/img/a.png", "PNG-A");
    // Same bytes as a.png and thus the same hash, so the service should hold one image for both
    // names.
    write(work.path / "notes/img/copy.png", "PNG-A");
    write(work.path / "shared/b.gif", "GIF-B");
    const std::string text = "![a](img/a.png)\n![again](img/a.png)\n![copy](img/copy.png)\n![b](../shared/b.gif)";
    // The last three values are the root folder, the document's own folder and a ready asset list.
    // Only the second is given, so the links are resolved against notes and the list is made from
    // the text.
    auto result = upload({"notes/Post.md", "Post", text, std::nullopt, (work.path / "notes").string(), std::nullopt});
    ASSERT_TRUE(result.ok()) << result.error().display();
    EXPECT_EQ(result->doc_key, cloud::doc_key_for("notes/post.md"));
    EXPECT_EQ(result->rev, 1);
    EXPECT_FALSE(result->unchanged);
    EXPECT_EQ(result->skipped_images, 0);

    const auto a = cloud::sha256_hex("PNG-A"), b = cloud::sha256_hex("GIF-B");
    auto assets = standin.assets();
    // Four links lead to three files, but only two different contents.
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets[a]["stores"], 1) << "the second probe finds what the first store put there";
    EXPECT_EQ(assets[a]["filename"], "a.png");
    EXPECT_EQ(assets[b]["size"], 5);

    auto doc = stored(result->doc_key);
    EXPECT_EQ(doc["rel_path"], "notes/Post.md");
    EXPECT_EQ(doc["content"], text);
    // The list has one entry per link, so a repeated link is repeated here as well.
    EXPECT_EQ(doc["assets"], json::parse(R"([{"ref_path":"img/a.png","sha256":")" + a + R"("},{"ref_path":"img/a.png","sha256":")" + a +
                                         R"("},{"ref_path":"img/copy.png","sha256":")" + a + R"("},{"ref_path":"../shared/b.gif","sha256":")" + b + R"("}])"));
    const std::string key = result->doc_key;
    // Images are handled one link at a time: the first probe misses and leads to a store, the next
    // two find that image, and the gif misses again. The document is sent only after all of them.
    // The closing GET comes from stored().
    EXPECT_EQ(methods_and_paths(),
              (std::vector<std::string>{"GET /v1/assets/" + a + "/content", "POST /v1/assets",
                                        "GET /v1/assets/" + a + "/content", "GET /v1/assets/" + a + "/content",
                                        "GET /v1/assets/" + b + "/content", "POST /v1/assets", "PUT /v1/docs/" + key,
                                        "GET /v1/docs/" + key}));

    auto puts = standin.requests_to("/api/v1/docs/" + key);
    EXPECT_EQ(puts[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(puts[0]["body"].get<std::string>().rfind(R"({"assets":[{"ref_path":"img/a.png","sha256":")", 0), 0u);
    auto posts = standin.requests_to("/api/v1/assets");
    EXPECT_EQ(posts[0]["headers"]["content-type"].get<std::string>().rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_EQ(posts[0]["headers"]["authorization"], "Bearer " + token);

    // Sending the same document again raises no revision, and the probes now find both images.
    auto again = upload({"notes/Post.md", "Post", text, std::nullopt, (work.path / "notes").string(), std::nullopt});
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->unchanged);
    EXPECT_EQ(again->rev, 1);
    EXPECT_EQ(standin.requests_to("/api/v1/assets").size(), 2u) << "nothing stored twice";
}

TEST_F(Upload, WhereImagesAreLookedFor) {
    write(work.path / "blog/img/a.png", "IN-BLOG");
    write(work.path / "img/a.png", "AT-ROOT");
    const std::string text = "![](img/a.png)";
    // With only a root given, the folder part of the document's path is added to it, so the link
    // leads to blog/img/a.png.
    auto by_root = upload({"blog/post.md", "post", text, work.path.string(), std::nullopt, std::nullopt});
    ASSERT_TRUE(by_root.ok());
    EXPECT_EQ(stored(by_root->doc_key)["assets"][0]["sha256"], cloud::sha256_hex("IN-BLOG"));
    // A document folder is used as it stands and blog is not added to it, so the same link leads
    // to img/a.png at the root.
    auto by_dir = upload({"blog/post.md", "post", text, work.path.string(), work.path.string(), std::nullopt});
    ASSERT_TRUE(by_dir.ok());
    EXPECT_EQ(stored(by_dir->doc_key)["assets"][0]["sha256"], cloud::sha256_hex("AT-ROOT")) << "docDir wins";
    // With neither folder there is no place to look, and the document is stored with an empty
    // list, not refused.
    auto nowhere = upload({"elsewhere.md", "e", text, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(nowhere.ok());
    EXPECT_EQ(stored(nowhere->doc_key)["assets"], json::array());
}

TEST_F(Upload, AGivenListIsStoredAsItIs) {
    write(work.path / "a.png", "A");
    // The image exists and the text links to it, but an empty list was given, so the text is not
    // searched.
    auto empty = upload({"a.md", "a", "![](a.png)", std::nullopt, work.path.string(), std::vector<cloud::DocAssetRef>{}});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(stored(empty->doc_key)["assets"], json::array());
    // The hash is passed on without being compared with the file, and no image is probed for or
    // stored. The path keeps its spelling, while the key comes from the normalised form.
    auto given = upload({"Moved\\A.md", "A", "![](a.png)", std::nullopt, work.path.string(),
                         std::vector<cloud::DocAssetRef>{{"a.png", "feed"}}});
    ASSERT_TRUE(given.ok());
    EXPECT_EQ(given->doc_key, cloud::doc_key_for("moved/a.md"));
    EXPECT_EQ(stored(given->doc_key)["rel_path"], "Moved\\A.md");
    EXPECT_EQ(stored(given->doc_key)["assets"], json::parse(R"([{"ref_path":"a.png","sha256":"feed"}])"));
    EXPECT_TRUE(standin.requests_to("/api/v1/assets").empty());
    for (auto& entry : standin.log()) EXPECT_EQ(entry["path"].get<std::string>().find("/assets/"), std::string::npos);
}

TEST_F(Upload, AnImageThatCannotBeStoredIsLeftOutCountedAndTheDocumentStillGoes) {
    write(work.path / "ok.png", "OK");
    write(work.path / "refused.png", "NO");
    write(work.path / "unreadable.png", "SECRET");
    // Mode 0 stops ordinary users, but root can still read the file. The access() check below
    // finds out which holds, and the expected counts depend on it.
    chmod((work.path / "unreadable.png").c_str(), 0);
    const bool root_reads_anyway = access((work.path / "unreadable.png").c_str(), R_OK) == 0;
    standin.set("/api/v1/assets", {{"status", 401}, {"times", 1}});  // the first store is refused
    // The link to refused.png comes first, so it is the one that meets the single 401. That status
    // on an image does not end the upload as a refusal of the document would.
    auto result = upload({"a.md", "a", "![](refused.png) ![](unreadable.png) ![](ok.png)", std::nullopt,
                          work.path.string(), std::nullopt});
    ASSERT_TRUE(result.ok()) << result.error().display();
    auto assets = stored(result->doc_key)["assets"];
    if (root_reads_anyway) {
        // For root only the refused image is missing; for others the unreadable one is missing as
        // well, which makes two.
        EXPECT_EQ(result->skipped_images, 1);
        ASSERT_EQ(assets.size(), 2u);
        EXPECT_EQ(assets[0]["ref_path"], "unreadable.png");
    } else {
        EXPECT_EQ(result->skipped_images, 2);
        ASSERT_EQ(assets.size(), 1u);
    }
    EXPECT_EQ(assets.back()["ref_path"], "ok.png");
    // Success without a hash leaves nothing to list, so the image counts as skipped.
    standin.set("/api/v1/assets", {{"body", "{}"}});  // an answer without its hash
    auto bad_ack = upload({"b.md", "b", "![](refused.png)", std::nullopt, work.path.string(), std::nullopt});
    ASSERT_TRUE(bad_ack.ok());
    EXPECT_EQ(bad_ack->skipped_images, 1);
    EXPECT_EQ(stored(bad_ack->doc_key)["assets"], json::array());
}

TEST_F(Upload, AProbeThatFailsLeadsToAStore) {
    write(work.path / "a.png", "A");
    const auto probe = "/api/v1/assets/" + cloud::sha256_hex("A") + "/content";
    // Whatever status the probe gives, the image is stored, even when an earlier pass has already
    // put it there. Three failing probes therefore make three stores of one image.
    for (int status : {404, 401, 500}) {
        standin.set(probe, {{"status", status}});
        ASSERT_TRUE(upload({"a.md", "a", "![](a.png)", std::nullopt, work.path.string(), std::nullopt}).ok());
    }
    EXPECT_EQ(standin.requests_to("/api/v1/assets").size(), 3u);
    EXPECT_EQ(standin.assets()[cloud::sha256_hex("A")]["stores"], 3);
}

TEST_F(Upload, TheServicesHashIsTheOneListed) {
    write(work.path / "a.png", "A");
    // The service answers with a hash other than the one computed from the file, and the list must
    // carry the service's.
    standin.set("/api/v1/assets", {{"body", {{"sha256", "service-hash"}}}});
    auto result = upload({"a.md", "a", "![](a.png)", std::nullopt, work.path.string(), std::nullopt});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(stored(result->doc_key)["assets"][0]["sha256"], "service-hash");
}

TEST_F(Upload, AMissingImageKeepsTheReferenceTheCloudCopyHas) {
    const auto sha = cloud::sha256_hex("FROM-ELSEWHERE");
    const auto key = cloud::doc_key_for("n.md");
    seed(key, {{"title", "n"}, {"rel_path", "n.md"}, {"content", "old"},
               {"assets", {{{"ref_path", "img/gone.png"}, {"sha256", sha}}, {{"ref_path", "img/dropped.png"}, {"sha256", sha}}}}});
    write(work.path / "here.png", "HERE");
    auto result = upload({"n.md", "n", "![](img/gone.png) ![](here.png) ![](img/new.png)", std::nullopt,
                          work.path.string(), std::nullopt});
    ASSERT_TRUE(result.ok()) << result.error().display();
    // Images with no local file are not counted: gone.png keeps its old entry, and new.png, which
    // the cloud copy does not know, is simply left out.
    EXPECT_EQ(result->skipped_images, 0);
    EXPECT_EQ(stored(key)["assets"],
              json::parse(R"([{"ref_path":"img/gone.png","sha256":")" + sha + R"("},{"ref_path":"here.png","sha256":")" +
                          cloud::sha256_hex("HERE") + R"("}])"));

    // Without knowing what the cloud copy holds, nothing is written over it.
    standin.set("/api/v1/docs/" + key, {{"status", 500}, {"times", 1}});
    // The single 500 meets the read of the cloud copy, which is needed because gone.png has no
    // local file. Ending there keeps the old entry from being lost, and the next request is
    // answered normally again.
    auto failed = upload({"n.md", "n", "new text ![](img/gone.png)", std::nullopt, work.path.string(), std::nullopt});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().display(), "服务端返回 500");
    EXPECT_EQ(stored(key)["content"], "![](img/gone.png) ![](here.png) ![](img/new.png)");
}

TEST_F(Upload, DocumentAnswersAndFailures) {
    const auto key = cloud::doc_key_for("a.md");
    // An empty object is a valid answer, read with the defaults of revision 0 and not unchanged.
    // An empty body, tried next, is not JSON and fails.
    standin.set("/api/v1/docs/" + key, {{"body", "{}"}});
    auto empty_ack = upload({"a.md", "a", "x", std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(empty_ack.ok());
    EXPECT_EQ(empty_ack->rev, 0);
    EXPECT_FALSE(empty_ack->unchanged);
    standin.set("/api/v1/docs/" + key, {{"status", 200}, {"body", ""}});
    EXPECT_EQ(upload({"a.md", "a", "x", std::nullopt, std::nullopt, std::nullopt}).error().display(),
              "网络请求失败：error decoding response body");
    standin.set("/api/v1/docs/" + key, {{"status", 413}});
    EXPECT_EQ(upload({"a.md", "a", "x", std::nullopt, std::nullopt, std::nullopt}).error().display(), "服务端返回 413");
    sign_out();
    const auto before = service_requests();
    // The session is looked for first, so the upload ends before any request is sent.
    EXPECT_EQ(upload({"a.md", "a", "x", std::nullopt, std::nullopt, std::nullopt}).error().display(), "尚未登录");
    EXPECT_EQ(service_requests(), before);
}

TEST_F(Upload, TheCommandAnswersTheResultWithItsMembersInOrder) {
    auto answer = cloud::upload_command({"Notes\\A.md", "A", "# A", std::nullopt, std::nullopt, std::nullopt}, settings);
    ASSERT_TRUE(answer.ok()) << answer.error().display();
    // The members come in the order of the result type, not sorted by name, so the text can be
    // compared as a whole.
    EXPECT_EQ(answer->dump(), R"({"doc_key":")" + cloud::doc_key_for("notes/a.md") +
                                  R"(","rev":1,"unchanged":false,"skipped_images":0})");
}

}  // namespace

namespace {

TEST_F(Upload, ALargeImageIsStoredWhole) {
    // Just over the large-image threshold, so the upload has to deal with a file of that class.
    std::string big(cloud::kLargeImageBytes + 4096, '\0');
    // The pattern repeats only every 251 bytes, which divides no power of two. A block of such a
    // size that was lost, doubled or swapped would change the hash.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    write(work.path / "big.webp", big);
    auto result = upload({"big.md", "big", "![](big.webp)", std::nullopt, work.path.string(), std::nullopt});
    ASSERT_TRUE(result.ok()) << result.error().display();
    EXPECT_EQ(result->skipped_images, 0);
    // The lookup uses the hash of all the bytes, so a changed or shortened image would not be
    // found under it.
    EXPECT_EQ(standin.assets()[cloud::sha256_hex(big)]["size"], big.size());
}

}  // namespace
