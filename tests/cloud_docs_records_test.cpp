/*
 * Checks the JSON records of the document service in both directions, and the addresses built from
 * keys and hashes, with no service or disk involved. decode_strict runs a reader over a text and
 * yields a value only if the whole text fits; the table test asks just whether it did, and the
 * next one looks at the values. The writing tests compare exact text, so member order counts as
 * well as content.
 */
#include "cloud/sync/doc_endpoints.hpp"
#include "cloud/sync/doc_records.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using cloud::json;

// The base text for most cases. They splice members in after the opening brace with insert(1,
// ...), replace "rev":3, or cut the end off from updated_at, so that member has to stay last and
// the revision has to stay 3.
const char* kDoc =
    R"({"doc_key":"0123456789abcdef0123456789abcdef","title":"a","rel_path":"n/a.md","rev":3,)"
    R"("size_bytes":12,"content_sha":"ff","updated_at":"2026-03-01T00:00:00Z"})";

// Drops the value and keeps only whether there was one, so readers with different result types fit
// the one function type in Case.
template <class Read>
bool reads(const std::string& text, Read read) {
    return cloud::decode_strict(text, read).has_value();
}

TEST(CloudDocRecords, WhichAnswersRead) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> read;
        std::string text;
        bool ok;
    };
    // A record is an object with all seven members, or an array of exactly seven values in the
    // same order. Unknown members are skipped, while a repeated known one is refused.
    auto doc = [](const std::string& t) { return reads(t, cloud::read_cloud_doc); };
    // One unreadable entry fails the whole list.
    auto list = [](const std::string& t) { return reads(t, cloud::read_cloud_doc_list); };
    // Unlike a plain record, a body is read from an object only. It needs content, which may be
    // empty; assets may be absent but not null.
    auto body = [](const std::string& t) { return reads(t, cloud::read_cloud_doc_body); };
    // The hash may be called sha256 or asset_sha, but exactly one of them must be there. The array
    // form is a path and a hash.
    auto asset = [](const std::string& t) { return reads(t, cloud::read_doc_asset_ref); };
    // Both members may be missing, so {} and [] read, but one that is present must have its proper
    // type: null and 1 are refused.
    auto ack = [](const std::string& t) { return reads(t, cloud::read_ack); };
    // Only the hash is required. A size may be left out, but if given it must be a whole number.
    auto asset_ack = [](const std::string& t) { return reads(t, cloud::read_asset_ack); };
    // The figures are signed 64-bit integers, so -2 reads and 9223372036854775808, one past the
    // largest, does not.
    auto quota = [](const std::string& t) { return reads(t, cloud::read_cloud_quota); };
    // Cuts from the comma before updated_at to the end of the text and closes the object again.
    std::string without_updated = kDoc;
    without_updated.replace(without_updated.find(",\"updated_at\""), std::string::npos, "}");
    // Takes the number as text, so that 3, 3.0 and 3e0 stay different: the latter two equal 3 but
    // are refused as integers.
    auto with_rev = [](const std::string& rev) {
        std::string t = kDoc;
        t.replace(t.find("\"rev\":3"), 7, "\"rev\":" + rev);
        return t;
    };
    // Revisions run from -2147483648 to 2147483647; the first value is accepted here and the one
    // after the last is refused. White space after the record is allowed, other text is not.
    const Case cases[] = {
        {"a whole record", doc, kDoc, true},
        {"an extra member", doc, std::string(kDoc).insert(1, R"("extra":[1,{"x":null}],)"), true},
        {"updated_at missing", doc, without_updated, false},
        {"a list with one bad entry", list, "[" + std::string(kDoc) + "," + without_updated + "]", false},
        {"an empty list", list, "[]", true},
        {"a list that is an object", list, kDoc, false},
        {"rev 2147483648", doc, with_rev("2147483648"), false},
        {"rev -2147483648", doc, with_rev("-2147483648"), true},
        {"rev 3.0", doc, with_rev("3.0"), false},
        {"rev 3e0", doc, with_rev("3e0"), false},
        {"rev null", doc, with_rev("null"), false},
        {"rev as text", doc, with_rev("\"3\""), false},
        {"a duplicate member", doc, std::string(kDoc).insert(1, R"("title":"b",)"), false},
        {"the array form", doc, R"(["k","t","r",1,2,"s","u"])", true},
        {"the array form too short", doc, R"(["k","t","r",1,2,"s"])", false},
        {"the array form too long", doc, R"(["k","t","r",1,2,"s","u","x"])", false},
        {"trailing white space", doc, std::string(kDoc) + " \t\r\n", true},
        {"trailing text", doc, std::string(kDoc) + " x", false},
        {"a body without assets", body, std::string(kDoc).insert(1, R"("content":"",)"), true},
        {"a body without content", body, kDoc, false},
        {"a body as an array", body, R"(["k","t","r",1,2,"s","u","c",[]])", false},
        {"a body whose assets are null", body, std::string(kDoc).insert(1, R"("content":"","assets":null,)"), false},
        {"a body with an array asset", body, std::string(kDoc).insert(1, R"("content":"","assets":[["a.png","h"]],)"), true},
        {"an asset object", asset, R"({"ref_path":"a.png","sha256":"h"})", true},
        {"an asset with asset_sha", asset, R"({"ref_path":"a.png","asset_sha":"h"})", true},
        {"an asset with both hashes", asset, R"({"ref_path":"a.png","sha256":"h","asset_sha":"h"})", false},
        {"an asset without a hash", asset, R"({"ref_path":"a.png"})", false},
        {"an asset pair", asset, R"(["a.png","h"])", true},
        {"an asset of one element", asset, R"(["a.png"])", false},
        {"an empty ack", ack, "{}", true},
        {"an ack with rev null", ack, R"({"rev":null})", false},
        {"an ack as an empty array", ack, "[]", true},
        {"an ack with unchanged as 1", ack, R"({"unchanged":1})", false},
        {"an asset ack with its hash alone", asset_ack, R"({"sha256":"h"})", true},
        {"an asset ack with a fractional size", asset_ack, R"({"sha256":"h","size_bytes":1.5})", false},
        {"an asset ack without its hash", asset_ack, R"({"filename":"a.png"})", false},
        {"a quota in debt", quota, R"({"limit_bytes":10,"used_bytes":12,"free_bytes":-2})", true},
        {"a quota without free_bytes", quota, R"({"limit_bytes":10,"used_bytes":12})", false},
        {"a quota beyond 64 bits", quota, R"({"limit_bytes":9223372036854775808,"used_bytes":0,"free_bytes":0})", false},
        {"a quota as an array", quota, "[1,2,3]", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.ok) << c.what << ": " << c.text;
}

TEST(CloudDocRecords, ReadValuesAndTheirDefaults) {
    auto body = cloud::decode_strict(std::string(kDoc).insert(1, R"("content":"# x","assets":[["a.png","h1"],)"
                                                                  R"({"asset_sha":"h2","ref_path":"b.gif"}],)"),
                                     cloud::read_cloud_doc_body);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->doc.rel_path, "n/a.md");
    EXPECT_EQ(body->content, "# x");
    // The pair and the object with asset_sha end up as the same type, in the order of the text.
    EXPECT_EQ(body->assets, (std::vector<cloud::DocAssetRef>{{"a.png", "h1"}, {"b.gif", "h2"}}));

    auto ack = cloud::decode_strict("{}", cloud::read_ack);
    ASSERT_TRUE(ack);
    // An answer without a revision reads as 0, so a caller cannot tell it from one that says 0.
    EXPECT_EQ(ack->rev, 0);
    EXPECT_FALSE(ack->unchanged);
    // In the array form the revision comes first and the flag second.
    auto pair = cloud::decode_strict("[7,true]", cloud::read_ack);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->rev, 7);
    EXPECT_TRUE(pair->unchanged);
}

TEST(CloudDocRecords, WrittenWithTheirMembersInOrder) {
    cloud::CloudDoc doc{"k", "标题", "a\"b.md", -1, 5, "s", "u"};
    EXPECT_EQ(to_json(doc).dump(),
              R"({"doc_key":"k","title":"标题","rel_path":"a\"b.md","rev":-1,"size_bytes":5,"content_sha":"s","updated_at":"u"})");
    // The record's members are written flat, followed by content and assets, not nested under a
    // member of their own. An asset's hash is written as sha256 whichever name it was read from.
    cloud::CloudDocBody body{doc, "c", {{"a.png", "h"}}};
    EXPECT_EQ(to_json(body).dump(),
              R"({"doc_key":"k","title":"标题","rel_path":"a\"b.md","rev":-1,"size_bytes":5,"content_sha":"s",)"
              R"("updated_at":"u","content":"c","assets":[{"ref_path":"a.png","sha256":"h"}]})");
    EXPECT_EQ(to_json(cloud::CloudQuota{3, 2, 1}).dump(), R"({"limit_bytes":3,"used_bytes":2,"free_bytes":1})");
    EXPECT_EQ(to_json(cloud::UploadResult{"k", 4, true, 1}).dump(),
              R"({"doc_key":"k","rev":4,"unchanged":true,"skipped_images":1})");
    // The request body has its members in alphabetical order, unlike the records above. The path
    // goes out as given, with its backslash and capitals; only the key is made from a normalised
    // form.
    EXPECT_EQ(cloud::put_body_text({"t", "Notes\\A.md", "x\ny", {{"a.png", "h"}}}),
              R"({"assets":[{"ref_path":"a.png","sha256":"h"}],"content":"x\ny","rel_path":"Notes\\A.md","title":"t"})");
    // An empty asset list is still written out as [].
    EXPECT_EQ(cloud::put_body_text({"t", "r", "c", {}}), R"({"assets":[],"content":"c","rel_path":"r","title":"t"})");
}

TEST(CloudDocEndpoints, PathValuesCannotReshapeTheAddress) {
    EXPECT_EQ(*cloud::doc_url("http://h/api", "0123456789abcdef0123456789abcdef"),
              "http://h/api/v1/docs/0123456789abcdef0123456789abcdef");
    // Slash, question mark and hash are escaped, so the key can neither add a segment nor start a
    // query or fragment. The dots stay, harmless once they share a segment with other text.
    EXPECT_EQ(*cloud::doc_url("http://h/api", "../quota?x#y"), "http://h/api/v1/docs/..%2Fquota%3Fx%23y");
    // Escaping works on bytes, so é becomes %C3%A9, and a percent sign in the key is itself
    // escaped.
    EXPECT_EQ(*cloud::doc_url("http://h/api", "a b%/é"), "http://h/api/v1/docs/a%20b%25%2F%C3%A9");
    // Escaping cannot help these three: an empty key would address the listing, and dots alone
    // would be resolved away as path segments. They are refused before an address is built.
    for (const char* refused : {"", ".", ".."}) {
        EXPECT_EQ(cloud::doc_url("http://h/api", refused).error().display(), "网络请求失败：无效的文档键：" + std::string(refused));
    }
    const std::string hash(64, 'a');
    EXPECT_EQ(cloud::asset_content_url("http://h/api", hash), "http://h/api/v1/assets/" + hash + "/content");
    // Exactly 64 lower-case hex digits are accepted. The last three values are 64 characters long
    // (the final one is 14 + 50), so a check of the length alone would let them through.
    for (std::string bad : {std::string(63, 'a'), std::string(64, 'A'), std::string(63, 'a') + "/",
                            std::string("../../v1/quota") + std::string(50, 'a')}) {
        EXPECT_FALSE(cloud::asset_content_url("http://h/api", bad)) << bad;
    }
}

}  // namespace
