/*
 * Checks how a published release is read from JSON, how it becomes the update answer, and how the
 * check behaves over HTTP. The decoding and conversion tests work on values alone, while the
 * ReleaseCheck tests send requests to a local Standin. Its replies are changed between calls, so
 * the steps there depend on their order, and the recorded requests are counted at the end.
 * Download links in the answer are built on the service's own address, not copied from the
 * release.
 */
#include "cloud/update/release_check.hpp"

#include "cloud_standin.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using cloud::PublishedRelease;
using cloud::UpdateInfo;
using testing_support::Standin;

std::optional<PublishedRelease> decode(const std::string& text) {
    return cloud::decode_strict(text, cloud::read_published_release);
}

TEST(PublishedRelease, Decoding) {
    auto full = decode(R"({"version":"0.2.0","download_url":"d","installer_url":"i","notes":"n","mandatory":true,"extra":[1]})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->version, "0.2.0");
    EXPECT_EQ(full->download_url, "d");
    EXPECT_EQ(full->installer_url, "i");
    EXPECT_EQ(full->notes, "n");
    EXPECT_TRUE(full->mandatory);

    // Only version and download_url are required, and the URL may be empty. The other fields fall
    // back to empty text or false when absent.
    auto least = decode(R"({"version":"0.2.0","download_url":""})");
    ASSERT_TRUE(least);
    EXPECT_EQ(least->installer_url, "");
    EXPECT_EQ(least->notes, "");
    EXPECT_FALSE(least->mandatory);

    // An optional field may be absent but not null, and no value is converted from another type. A
    // repeated key is refused even when both values are equal, and the unquoted 020 is not valid
    // JSON because of its leading zero.
    const char* unreadable[] = {
        R"({"version":"0.2.0"})",
        R"({"download_url":"d"})",
        R"({"version":"0.2.0","download_url":"d","installer_url":null})",
        R"({"version":"0.2.0","download_url":"d","notes":null})",
        R"({"version":"0.2.0","download_url":"d","mandatory":null})",
        R"({"version":"0.2.0","download_url":"d","mandatory":"true"})",
        R"({"version":"0.2.0","download_url":"d","mandatory":1})",
        R"({"version":020,"download_url":"d"})",
        R"({"version":null,"download_url":"d"})",
        R"({"version":"0.2.0","download_url":"d","version":"0.3.0"})",
        R"({"version":"0.2.0","download_url":"d","notes":"a","notes":"a"})",
        R"(["0.2.0","d"])",
        R"(version=0.2.0)",
        "",
    };
    for (const char* text : unreadable) EXPECT_FALSE(decode(text)) << text;
}

// The notes are shown at start-up: megabytes of them are cut to 64 KiB, never inside a character.
TEST(PublishedRelease, NotesAreCutToTheirLimit) {
    // kept counts bytes, with the limit at 65,536. "说" takes 3 bytes: after 65,535 letters only
    // one byte is left, so the whole character goes and 65,535 remain. After 65,533 letters it
    // fits exactly and only "明" is dropped.
    const struct {
        std::string notes;
        std::size_t kept;
    } cases[] = {
        {"short", 5},
        {std::string(64 * 1024, 'a'), 64 * 1024},
        {std::string(2 * 1024 * 1024, 'a'), 64 * 1024},
        {std::string(64 * 1024 - 1, 'a') + "说明", 64 * 1024 - 1},  // the first character would be halved
        {std::string(64 * 1024 - 3, 'a') + "说明", 64 * 1024},
    };
    for (const auto& c : cases) {
        auto release = decode(nlohmann::json{{"version", "0.2.0"}, {"download_url", "d"}, {"notes", c.notes}}.dump());
        ASSERT_TRUE(release);
        EXPECT_EQ(release->notes, c.notes.substr(0, c.kept)) << c.notes.size();
    }
}

TEST(UpdateInfo, FromARelease) {
    const std::string base = "https://cloud.example/api";
    struct Case {
        PublishedRelease release;
        UpdateInfo info;
    };
    // The portable link is the same whatever download_url holds, and an installer link appears
    // only when the release names an installer. has_update needs both a newer version and a
    // non-empty download_url: the second case lacks the URL and the last has the running version,
    // so both give false, even though the last is mandatory.
    const Case cases[] = {
        {{"0.2.0", "https://elsewhere.example/x.zip", "", "", false},
         {"0.1.7", "0.2.0", base + "/v1/app/download/portable?c=update", "", "", false, true}},
        {{"0.2.0", "", "", "", false},
         {"0.1.7", "0.2.0", base + "/v1/app/download/portable?c=update", "", "", false, false}},
        {{"0.2.0", "d", "https://elsewhere.example/setup.exe", "- a\n- b", true},
         {"0.1.7", "0.2.0", base + "/v1/app/download/portable?c=update",
          base + "/v1/app/download/installer?c=update", "- a\n- b", true, true}},
        {{"0.1.7", "d", "i", "", true},
         {"0.1.7", "0.1.7", base + "/v1/app/download/portable?c=update",
          base + "/v1/app/download/installer?c=update", "", true, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_json(cloud::update_info_for(c.release, "0.1.7", base)), to_json(c.info)) << c.release.version;
    }
    // Both sides of the comparison above pass through to_json, so a renamed key would go unnoticed
    // there. This literal text pins the key names and their order.
    EXPECT_EQ(to_json(cases[2].info).dump(),
              R"({"current":"0.1.7","latest_version":"0.2.0",)"
              R"("download_url":"https://cloud.example/api/v1/app/download/portable?c=update",)"
              R"("installer_url":"https://cloud.example/api/v1/app/download/installer?c=update",)"
              R"("notes":"- a\n- b","mandatory":true,"has_update":true})");
}

TEST(ReleaseCheck, AgainstTheStandin) {
    Standin standin;
    const std::string api = standin.origin() + "/api";
    const auto settings = cloud::CloudSettings::with_origins(api, standin.origin(), "ab_0000000000000000000000");

    // The stand-in's own release is this version: no update.
    auto current = cloud::check_app_update(settings);
    ASSERT_TRUE(current) << current.error().display();
    EXPECT_EQ(current->latest_version, "0.1.7");
    EXPECT_FALSE(current->has_update);
    EXPECT_EQ(current->download_url, api + "/v1/app/download/portable?c=update");

    // This release names no installer and no notes, so the answer below has both empty.
    standin.options({{"release", {{"version", "0.2.0"}, {"download_url", "https://elsewhere.example/x.zip"}}}});
    auto newer = cloud::check_app_update(settings);
    ASSERT_TRUE(newer) << newer.error().display();
    EXPECT_EQ(to_json(*newer), to_json(UpdateInfo{"0.1.7", "0.2.0", api + "/v1/app/download/portable?c=update", "", "",
                                                  false, true}));

    const std::string version_url = api + "/v1/app/version";
    // Each entry pairs the reply's switches with the exact message expected. A bad status is
    // reported by its number alone, whatever the body holds. An unreadable body gives a decoding
    // error without the address, while a reply cut short or a dropped connection names the URL.
    const std::pair<nlohmann::json, std::string> failures[] = {
        {{{"status", 404}, {"body", "<html>not here</html>"}}, "服务端返回 404"},
        {{{"status", 503}, {"body", {{"error", "maintenance"}}}}, "服务端返回 503"},
        {{{"body", {{"version", "0.2.0"}}}}, "网络请求失败：error decoding response body"},
        {{{"body", {{"version", "0.2.0"}, {"download_url", "d"}, {"installer_url", nullptr}}}},
         "网络请求失败：error decoding response body"},
        {{{"malformed", true}}, "网络请求失败：error decoding response body"},
        {{{"duplicate_keys", true}}, "网络请求失败：error decoding response body"},
        {{{"truncate", true}}, "网络请求失败：error reading response body for url (" + version_url + ")"},
        {{{"drop", true}}, "网络请求失败：error sending request for url (" + version_url + ")"},
    };
    for (const auto& [switches, text] : failures) {
        standin.set("/api/v1/app/version", switches);
        auto failed = cloud::check_app_update(settings);
        ASSERT_FALSE(failed) << switches.dump();
        EXPECT_EQ(failed.error().display(), text) << switches.dump();
    }

    auto requests = standin.requests_to("/api/v1/app/version");
    // Two successful checks and one for each of the 8 failures make 10 requests. A retry after a
    // failure would raise the count.
    ASSERT_EQ(requests.size(), 2 + std::size(failures));
    for (const auto& request : requests) {
        EXPECT_EQ(request["method"], "GET");
        EXPECT_EQ(request["headers"]["user-agent"], "zuvra-markdown/0.1.7");
        // The version check must go out without credentials, even though the settings are shared
        // with the rest of the cloud code.
        EXPECT_FALSE(request["headers"].contains("authorization"));
    }
}

TEST(ReleaseCheck, AnUnreachableServiceIsANetworkFailure) {
    // A port nothing listens on: the stand-in has gone by the time the check runs.
    std::string api;
    {
        // The inner scope ends the Standin's life before the check; only the copied address
        // outlives it.
        Standin standin;
        api = standin.origin() + "/api";
    }
    auto failed = cloud::check_app_update(cloud::CloudSettings::with_origins(api, api, "ab_0000000000000000000000"));
    ASSERT_FALSE(failed);
    // A refused connection reads the same as one dropped before any reply: a sending error that
    // names the full URL.
    EXPECT_EQ(failed.error().display(), "网络请求失败：error sending request for url (" + api + "/v1/app/version)");
}

}  // namespace
