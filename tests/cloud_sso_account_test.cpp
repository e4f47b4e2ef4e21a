#include "cloud/sso/account_commands.hpp"
#include "cloud/sso/credential_sign_in.hpp"

#include "cloud_standin.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace cloud;
using testing_support::ScratchDir;
using testing_support::Standin;

constexpr const char* kClientId = "zt_ssoClient";
const CachedProfile kProfile{"u-1", "名", std::nullopt, std::nullopt};

struct Account : ::testing::Test {
    Standin standin;
    ScratchDir dir;
    std::string folder = dir.path.string();
    CloudSettings settings = CloudSettings::with_origins(standin.origin() + "/api", standin.origin(), kClientId);

    Account() { standin.options({{"client_id", kClientId}}); }

    /// Writes the file's two parts as another writer may leave them.
    void store(const std::optional<Session>& session, const std::optional<CachedProfile>& profile) {
        fs::create_directories(folder + "/cloud");
        // Bypasses save_session, which takes both parts, so that either one can be left out. The
        // text is dereferenced unchecked and therefore has to be valid UTF-8.
        std::ofstream(session_file_path(folder), std::ios::trunc) << *persisted_text({session, profile});
    }
    Session issued(std::int64_t expires_at, bool with_refresh = true) {
        auto tokens = standin.issue();
        return Session{tokens["access_token"],
                       with_refresh ? std::optional<std::string>(tokens["refresh_token"]) : std::nullopt,
                       std::nullopt, expires_at, "openid", std::nullopt};
    }
    // Folds success and failure into one string, so each stored state can be checked in a single
    // comparison.
    std::string me() {
        auto answer = current_profile(folder, settings);
        return answer ? answer->dump() : answer.error().display();
    }
};

TEST_F(Account, WhatEachStoredStateAnswers) {
    EXPECT_EQ(session_profile(folder), nullptr);
    EXPECT_EQ(me(), "尚未登录");
    EXPECT_EQ(sign_out(folder)->dump(), "null");
    // A second sign-out finds nothing to remove and still succeeds.
    EXPECT_EQ(sign_out(folder)->dump(), "null");

    // A profile without a session is shown by session_profile, but current_profile asks for the
    // session first and reports signed out.
    store(std::nullopt, kProfile);
    EXPECT_EQ(session_profile(folder).dump(), R"({"sub":"u-1","name":"名","email":null,"picture":null})");
    EXPECT_EQ(me(), "尚未登录");

    store(issued(unix_now_secs() + 600), std::nullopt);
    EXPECT_EQ(session_profile(folder), nullptr);
    EXPECT_EQ(me(), "尚未登录") << "a valid token without a profile";

    // Unlike the valid token just above, an expired one is renewed, and the renewal writes both
    // parts. With no earlier profile to keep, it stores one with an empty sub and nulls, which
    // session_profile then returns too.
    store(issued(0), std::nullopt);
    EXPECT_EQ(me(), R"({"sub":"","name":null,"email":null,"picture":null})") << "the refresh stores an empty profile";
    EXPECT_EQ(session_profile(folder).dump(), R"({"sub":"","name":null,"email":null,"picture":null})");

    // An expired session without a refresh token cannot be renewed, so the answer is an expiry
    // message rather than the signed-out one.
    store(issued(0, false), kProfile);
    EXPECT_EQ(me(), "登录已失效，请重新登录");
    // Stored afresh so that this check does not depend on what the refused call above did to the
    // file.
    store(issued(0, false), kProfile);
    EXPECT_EQ(session_profile(folder)["sub"], "u-1") << "an expired session still answers its profile";
    // The log covers the whole test so far: valid tokens, missing sessions, sign-outs and the
    // session without a refresh token add no requests.
    EXPECT_EQ(standin.log().size(), 2u) << "discovery and refresh of the one renewal only";

    store(issued(unix_now_secs() + 600), kProfile);
    EXPECT_EQ(me(), R"({"sub":"u-1","name":"名","email":null,"picture":null})");
    ASSERT_TRUE(sign_out(folder).ok());
    EXPECT_FALSE(fs::exists(session_file_path(folder)));
    EXPECT_EQ(session_profile(folder), nullptr);
}

TEST_F(Account, ASignOutThatLeavesTheSessionReadableFails) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a read-only mount";
    const std::string mounted = folder + "/mnt";
    fs::create_directories(mounted);
    if (mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs mount here";
    ASSERT_TRUE(save_session(mounted, issued(unix_now_secs() + 600), kProfile).ok());
    ASSERT_EQ(mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    auto answer = sign_out(mounted);
    const auto profile = session_profile(mounted);
    // Answers are collected first and the mount is removed before the assertions, because a failed
    // ASSERT would otherwise return with it still in place.
    umount2(mounted.c_str(), MNT_DETACH);
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().display().starts_with("网络请求失败：清除登录态失败：")) << answer.error().display();
    EXPECT_EQ(profile["sub"], "u-1") << "the profile the page keeps showing is still the stored one";
}

TEST_F(Account, TheAccountCentreWithoutAServiceSessionIsThePlainPage) {
    // The quotes belong to the expected value, because dump writes a JSON string with them.
    const std::string page = "\"" + standin.origin() + "/account/security\"";
    EXPECT_EQ(account_center_address(folder, settings)->dump(), page) << "signed out";
    store(issued(unix_now_secs() + 600), kProfile);  // a browser sign-in stores no service session
    EXPECT_EQ(account_center_address(folder, settings)->dump(), page);
    EXPECT_TRUE(standin.log().empty()) << "no traffic";
}

TEST_F(Account, TheServiceSessionBuysASignedInHandOff) {
    auto signed_in = sign_in_with_credentials(folder, CredentialKind::Password, "tester@example.com",
                                              "correct horse", settings);
    ASSERT_TRUE(signed_in.ok()) << signed_in.error().display();
    const std::string sid = *load_session(folder)->center_session_id;
    // A snapshot of the whole stored text. It is compared after all the failing answers, so even a
    // 401 here must not sign the user out.
    const std::string kept = *persisted_text(read_persisted(folder));

    auto address = account_center_address(folder, settings);
    ASSERT_TRUE(address.ok()) << address.error().display();
    ASSERT_TRUE(address->is_string());
    EXPECT_TRUE(address->get<std::string>().starts_with(standin.origin() + "/account/handoff?ticket="));
    auto handoff = standin.requests_to("/api/sso/v1/web/handoff");
    ASSERT_EQ(handoff.size(), 1u);
    EXPECT_EQ(handoff[0]["query"], std::string("client_id=") + kClientId);
    EXPECT_EQ(handoff[0]["headers"]["cookie"], "zuvra_sid=" + sid);

    // 401 and 403 count as success with a null address, as does an answer without a text
    // handoff_url, but an empty text is passed through as it is. Other statuses are errors that
    // show the number and not the service's own words.
    const struct {
        const char* name;
        nlohmann::json switches;
        std::string answer;  // JSON text, or the failure's display text
    } cases[] = {
        {"401", {{"status", 401}, {"body", {{"error_description", "会话过期"}}}}, "null"},
        {"403", {{"status", 403}, {"body", ""}}, "null"},
        {"400", {{"status", 400}, {"body", {{"error_description", "不显示"}}}}, "服务端返回 400"},
        {"500", {{"status", 500}, {"body", "<html>"}}, "服务端返回 500"},
        {"number", {{"body", {{"handoff_url", 5}}}}, "null"},
        {"empty object", {{"body", nlohmann::json::object()}}, "null"},
        {"empty text", {{"body", {{"handoff_url", ""}}}}, "\"\""},
        {"not json", {{"status", 200}, {"body", "<"}}, "网络请求失败：响应不是合法 JSON："},
        {"dropped", {{"drop", true}}, "网络请求失败：error sending request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin.set("/api/sso/v1/web/handoff", c.switches);
        auto answer = account_center_address(folder, settings);
        const std::string shown = answer ? answer->dump() : answer.error().display();
        // Only the beginning is compared, since the JSON and network failures go on with details
        // from the parser or the transport.
        EXPECT_TRUE(shown.starts_with(c.answer)) << shown;
    }
    EXPECT_EQ(*persisted_text(read_persisted(folder)), kept) << "the stored session is never changed";
}

}  // namespace
