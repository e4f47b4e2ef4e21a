#include "cloud/sync/doc_commands.hpp"
#include "cloud/sync/doc_key.hpp"

#include "cloud_docs_fixture.hpp"

namespace {

using testing_support::SignedInDocs;

struct Listing : SignedInDocs {};

// The content is 3 bytes long, which the quota test below relies on.
const nlohmann::json kDocA = {{"title", "a"}, {"rel_path", "notes/a.md"}, {"content", "# a"}, {"assets", nlohmann::json::array()}};

TEST_F(Listing, AnEmptyStoreListsAsAnEmptyArray) {
    auto listed = cloud::list_docs_command(settings);
    ASSERT_TRUE(listed.ok()) << listed.error().display();
    EXPECT_EQ(listed->dump(), "[]");
}

TEST_F(Listing, DocumentsAreListedInTheServicesOrderWithTheirMembersInOrder) {
    // k2 goes in before k1, so a listing sorted by key would come out the other way round and
    // fail.
    seed("k2", {{"title", "二"}, {"rel_path", "b.md"}, {"content", "x"}, {"assets", nlohmann::json::array()}});
    seed("k1", kDocA);
    auto listed = cloud::list_docs_command(settings);
    ASSERT_TRUE(listed.ok()) << listed.error().display();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0]["doc_key"], "k2");
    EXPECT_EQ((*listed)[1]["rel_path"], "notes/a.md");
    std::vector<std::string> keys;
    for (auto& [k, v] : (*listed)[1].items()) keys.push_back(k);
    // This order is not alphabetical, so the result has to be a JSON type that keeps insertion
    // order.
    EXPECT_EQ(keys, (std::vector<std::string>{"doc_key", "title", "rel_path", "rev", "size_bytes", "content_sha",
                                              "updated_at"}));
    EXPECT_EQ((*listed)[1]["content_sha"], cloud::content_sha("# a"));
    auto requests = standin.requests_to("/api/v1/docs");
    // The two seeds went to paths below this one, so the listing is the single request counted
    // here.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer " + token);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["query"], "");
}

// The panel's largest listing reads within its limit; a listing past the limit fails as a whole.
TEST_F(Listing, AHundredThousandEntriesAreListedAndMoreThanTheLimitIsNot) {
    standin.options({{"listing_entries", 100000}});
    auto listed = cloud::list_docs_command(settings);
    ASSERT_TRUE(listed.ok()) << listed.error().display();
    ASSERT_EQ(listed->size(), 100000u);
    EXPECT_EQ((*listed)[99999]["rel_path"], "dir99/doc99999.md");

    // 65 MiB is 68157440 bytes, just over the limit of 67108864 (64 MiB). The error must name the
    // size, which tells this failure from one in decoding.
    standin.set("/api/v1/docs", {{"huge_body", {{"mib", 65}, {"prefix", "["}, {"suffix", "]"}}}});
    auto refused = cloud::list_docs_command(settings);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().display(), "网络请求失败：response body larger than 67108864 bytes for url (" +
                                             settings.api_base + "/v1/docs)");
}

TEST_F(Listing, AnswersThatFailAsAWhole) {
    // The cases below edit this text by length: "rev":1 is 7 characters and "size_bytes":2 is 14.
    // A change to either value here has to be followed there.
    const std::string good = R"({"doc_key":"k","title":"t","rel_path":"r","rev":1,"size_bytes":2,"content_sha":"s","updated_at":"u"})";
    struct Case {
        const char* what;
        std::string body;
        bool ok;
    };
    // One bad entry or a wrong outer type fails the whole listing. The revision has to fit 32
    // signed bits, so 2147483648 is one too many, while a negative one is fine.
    const Case cases[] = {
        {"an extra member", R"([{"extra":1,)" + good.substr(1) + "]", true},
        {"a negative rev", "[" + std::string(good).replace(good.find("\"rev\":1"), 7, "\"rev\":-5") + "]", true},
        {"no updated_at", R"([{"doc_key":"k","title":"t","rel_path":"r","rev":1,"size_bytes":2,"content_sha":"s"}])", false},
        {"rev 2147483648", "[" + std::string(good).replace(good.find("\"rev\":1"), 7, "\"rev\":2147483648") + "]", false},
        {"a fractional size", "[" + std::string(good).replace(good.find("\"size_bytes\":2"), 14, "\"size_bytes\":2.5") + "]", false},
        {"an object", good, false},
        {"not JSON", "<html>", false},
    };
    for (const auto& c : cases) {
        standin.set("/api/v1/docs", {{"body", c.body}});
        auto listed = cloud::list_docs_command(settings);
        EXPECT_EQ(listed.ok(), c.ok) << c.what;
        if (!listed.ok()) {
            // Each kind of unreadable answer gives the same text, with no detail of what was
            // wrong.
            EXPECT_EQ(listed.error().display(), "网络请求失败：error decoding response body") << c.what;
        } else if (std::string(c.what) == "a negative rev") {
            EXPECT_EQ((*listed)[0]["rev"].dump(), "-5");
        } else {
            // Reached only by the case with an extra member: it is accepted on reading but not
            // passed on.
            EXPECT_FALSE((*listed)[0].contains("extra"));
        }
    }
}

TEST_F(Listing, QuotaIsPassedOnAsTheServiceSentIt) {
    seed("k1", kDocA);
    auto quota = cloud::quota_command(settings);
    ASSERT_TRUE(quota.ok()) << quota.error().display();
    // The limit of 10485760 less the 3 bytes of the seeded document leaves 10485757.
    EXPECT_EQ(quota->dump(), R"({"limit_bytes":10485760,"used_bytes":3,"free_bytes":10485757})");
    // Used space above the limit makes free_bytes negative (10 - 14 = -4), and the figure is
    // neither clamped nor turned into an error.
    standin.set("/api/v1/quota", {{"body", {{"free_bytes", -4}, {"used_bytes", 14}, {"limit_bytes", 10}}}});
    quota = cloud::quota_command(settings);
    ASSERT_TRUE(quota.ok());
    EXPECT_EQ(quota->dump(), R"({"limit_bytes":10,"used_bytes":14,"free_bytes":-4})");
    // A missing free_bytes is not worked out from the other two members; the answer fails instead.
    standin.set("/api/v1/quota", {{"body", {{"used_bytes", 14}, {"limit_bytes", 10}}}});
    EXPECT_EQ(cloud::quota_command(settings).error().display(), "网络请求失败：error decoding response body");
}

TEST_F(Listing, DeletionRemovesTheDocumentAndReadsNoAnswer) {
    seed("k1", kDocA);
    auto deleted = cloud::delete_doc_command("k1", settings);
    ASSERT_TRUE(deleted.ok()) << deleted.error().display();
    EXPECT_TRUE(deleted->is_null());
    EXPECT_EQ(cloud::list_docs_command(settings)->dump(), "[]");
    // Deleting is not repeatable: the second call meets the service's 404 and reports it.
    EXPECT_EQ(cloud::delete_doc_command("k1", settings).error().display(), "服务端返回 404");
    standin.set("/api/v1/docs/k9", {{"status", 200}, {"body", "not json at all"}});
    EXPECT_TRUE(cloud::delete_doc_command("k9", settings).ok()) << "the body of a 2xx answer is not read";
}

TEST_F(Listing, AKeyThatLooksLikeAPathStaysOneSegment) {
    seed("k1", kDocA);
    // Unescaped, this key would resolve from /v1/docs/../docs/k1 to the seeded document and delete
    // it. Escaped slashes keep it one unknown key, hence the 404.
    EXPECT_EQ(cloud::delete_doc_command("../docs/k1", settings).error().display(), "服务端返回 404");
    EXPECT_EQ(cloud::list_docs_command(settings)->size(), 1u) << "nothing but the named key is touched";
    std::vector<std::string> deletions;
    for (auto& entry : standin.log()) {
        if (entry["method"] == "DELETE") deletions.push_back(entry["path"]);
    }
    EXPECT_EQ(deletions, std::vector<std::string>{"/api/v1/docs/..%2Fdocs%2Fk1"});
}

TEST_F(Listing, SignedOutOrRefusedCommandsSayWhy) {
    standin.set("/api/v1/docs", {{"status", 500}, {"body", {{"error", "secret detail"}}}});
    // Only the status is shown; the error text in the answer's body stays out of the message.
    EXPECT_EQ(cloud::list_docs_command(settings).error().display(), "服务端返回 500");
    sign_out();
    // The listing refused above is already in the log, so the count is compared with this value
    // and not with zero.
    const auto before = service_requests();
    EXPECT_EQ(cloud::list_docs_command(settings).error().display(), "尚未登录");
    EXPECT_EQ(cloud::quota_command(settings).error().display(), "尚未登录");
    EXPECT_EQ(cloud::delete_doc_command("k", settings).error().display(), "尚未登录");
    EXPECT_EQ(service_requests(), before) << "no request without a session";
}

TEST_F(Listing, NoConnectionIsANetworkFailure) {
    auto elsewhere = cloud::CloudSettings::with_origins("http://127.0.0.1:1/api", standin.origin(), "c");
    auto listed = cloud::list_docs_command(elsewhere);
    ASSERT_FALSE(listed.ok());
    // Compared as a prefix, so a reason from the system may follow the address.
    EXPECT_EQ(listed.error().display().rfind("网络请求失败：error sending request for url (http://127.0.0.1:1/api/v1/docs)", 0), 0u)
        << listed.error().display();
}

}  // namespace
