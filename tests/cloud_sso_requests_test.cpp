#include "cloud/commands/url_encoding.hpp"
#include "cloud/sso/sso_requests.hpp"

#include "cloud_standin.hpp"

#include <gtest/gtest.h>

namespace {

using namespace cloud;
using testing_support::Standin;

constexpr const char* kClientId = "zt_ssoClient";

// --- the three encoders, each with its own table ------------------------------------------------

TEST(FormBody, KeepsLettersDigitsAndFourMarksWritesSpaceAsPlus) {
    // The form table differs from the percent table below in three places: '*' is kept, '~' is
    // escaped and a space becomes '+'. The last value is built with an explicit length of 2,
    // because a plain literal starting with NUL would give an empty string.
    const struct {
        std::string value, encoded;
    } cases[] = {
        {"", ""},
        {"AZaz09*-._", "AZaz09*-._"},
        {"~", "%7E"},
        {"a b", "a+b"},
        {"a+b&c=d", "a%2Bb%26c%3Dd"},
        {"中", "%E4%B8%AD"},
        {"/?#%", "%2F%3F%23%25"},
        {std::string("\x00\xff", 2), "%00%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(urlencoded_form({{"v", c.value}}), "v=" + c.encoded) << c.value;
    EXPECT_EQ(urlencoded_form({}), "");
    EXPECT_EQ(urlencoded_form({{"a", "1"}, {"a", "2"}, {"b c", ""}}), "a=1&a=2&b+c=") << "order and repeats kept";
}

TEST(PercentEncode, KeepsTheUnreservedSetOnly) {
    // Here '~' is kept, '*' is escaped and a space becomes %20. Since '/' is escaped as well, the
    // slashes in a relative path such as the last case cannot split it into segments.
    const struct {
        std::string value, encoded;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"*", "%2A"},
        {"+", "%2B"},
        {"/", "%2F"},
        {"中", "%E4%B8%AD"},
        {"../../v1/quota", "..%2F..%2Fv1%2Fquota"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode(c.value), c.encoded) << c.value;
}

TEST(PathSegment, RefusesWhatWouldStillMoveTheAddress) {
    EXPECT_EQ(path_segment("../../v1/quota"), "..%2F..%2Fv1%2Fquota");
    EXPECT_EQ(path_segment("notes/a b.md"), "notes%2Fa%20b.md");
    // Dots are unreserved, so encoding leaves '.' and '..' unchanged and an address would still
    // resolve them as steps in the path. An empty segment is refused too, while three dots are an
    // ordinary name.
    for (const char* refused : {"", ".", ".."}) EXPECT_EQ(path_segment(refused), std::nullopt) << refused;
    EXPECT_EQ(path_segment("..."), "...");
}

TEST(PercentDecode, DecodesEscapesOnceAndKeepsEverythingElse) {
    // A plus sign stays a plus, and hex digits may be in either case. Decoding makes a single
    // pass: %2520 gives %20, not a space. A broken escape is kept literally and reading goes on
    // behind it, so %zz%41 becomes %zzA.
    const struct {
        std::string text, decoded;
    } cases[] = {
        {"access%20denied+now", "access denied+now"},
        {"%e4%B8%ad", "中"},
        {"%2520", "%20"},
        {"%", "%"},
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"a%", "a%"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.text), c.decoded) << c.text;
    // percent_decode works on bytes and may return invalid UTF-8. utf8_lossy then puts the
    // three-byte replacement character in place of the stray 0xFF.
    EXPECT_EQ(utf8_lossy(percent_decode("%FFok")), "\xEF\xBF\xBDok");
}

// --- the error text a sign-in failure shows -----------------------------------------------------

TEST(SsoErrorText, ServiceWordsFirstThenTheFailureItself) {
    // The order is error_description, then error, then the status text. An empty or non-string
    // member is passed over, so a description of 5 with an empty error ends at the status. A body
    // with duplicate members counts as unreadable, hence the bare 400 instead of a or b.
    const struct {
        CloudError error;
        std::string text;
    } cases[] = {
        {CloudError::http(401, R"({"error_description": "账号或密码错误", "error": "invalid"})"), "账号或密码错误"},
        {CloudError::http(401, R"({"error_description": "", "error": "invalid_grant"})"), "invalid_grant"},
        {CloudError::http(400, R"({"error_description": 5, "error": ""})"), "服务端返回 400"},
        {CloudError::http(500, "<html>oops</html>"), "服务端返回 500"},
        {CloudError::http(404, ""), "服务端返回 404"},
        {CloudError::http(429, "[\"error\"]"), "服务端返回 429"},
        {CloudError::http(400, R"({"error": "a", "error": "b"})"), "服务端返回 400"},
        {CloudError::network("登录响应缺少 session_id"), "登录响应缺少 session_id"},
        {CloudError::session_expired(), "登录已失效，请重新登录"},
    };
    for (const auto& c : cases) EXPECT_EQ(sso_error_text(c.error), c.text) << c.error.body;
    // sso_error_text gives the bare words of a network failure, while sso_failure wraps them in an
    // error whose display adds the prefix again.
    EXPECT_EQ(sso_failure(CloudError::network("登录响应缺少 session_id")).display(),
              "网络请求失败：登录响应缺少 session_id");
}

TEST(SortedMembers, EveryObjectAtAnyDepthInNameOrder) {
    // Covers an object nested in an object and one inside an array. The result is compared as
    // text, because comparing JSON values might not show the member order.
    auto value = json::parse(R"({"b": 1, "a": {"z": [{"y": 1, "x": 2}], "c": null}})");
    EXPECT_EQ(sorted_members(value).dump(), R"({"a":{"c":null,"z":[{"x":2,"y":1}]},"b":1})");
    EXPECT_EQ(sorted_members(json("text")).dump(), R"("text")");
}

// --- requests to the stand-in -------------------------------------------------------------------

struct FormApi : ::testing::Test {
    Standin standin;
    CloudSettings settings = CloudSettings::with_origins(standin.origin() + "/api", standin.origin(), kClientId);
    static constexpr const char* kEcho = "/api/sso/v1/echo";

    Result<json> post(const FormFields& pairs) { return sso_post_form("/echo", pairs, settings); }
};

TEST_F(FormApi, SendsClientIdFirstThenThePairsIntactAsAForm) {
    standin.set(kEcho, {{"body", {{"ok", true}}}});
    // With no pairs at all the body is still client_id alone, without a trailing '&'.
    ASSERT_TRUE(post({}).ok());
    ASSERT_TRUE(post({{"account", "a&b=c+d e"}, {"password", "中文 *~"}, {"account", "again"}}).ok());
    auto requests = standin.requests_to(kEcho);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["body"], std::string("client_id=") + kClientId);
    // The literal '+' in the account turns into %2B, so the one remaining '+' can only be the
    // space: a&b=c+d e becomes a%26b%3Dc%2Bd+e. The second account pair is kept in its place and
    // not merged with the first.
    EXPECT_EQ(requests[1]["body"], std::string("client_id=") + kClientId +
                                       "&account=a%26b%3Dc%2Bd+e&password=%E4%B8%AD%E6%96%87+*%7E&account=again");
    EXPECT_EQ(requests[1]["method"], "POST");
    EXPECT_EQ(requests[1]["headers"]["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1]["headers"]["accept"], "application/json");
}

TEST_F(FormApi, AnswersOfEveryKindAndFailures) {
    // A filled value marks an expected success and an empty one a failure. Any valid JSON in a 2xx
    // answer is accepted, even null or a bare string, whereas an empty body, duplicate members or
    // a body cut short are failures despite the good status.
    const struct {
        const char* name;
        nlohmann::json switches;
        std::optional<std::string> value;  // the answer's JSON text, or none for a failure
        std::string failure;               // display text of the failure
    } cases[] = {
        {"object", {{"body", {{"x", 1}}}}, R"({"x":1})", ""},
        {"null", {{"body", "null"}, {"status", 200}}, "null", ""},
        {"array", {{"body", "[]"}, {"status", 200}}, "[]", ""},
        {"string", {{"body", "\"s\""}, {"status", 201}}, R"("s")", ""},
        {"empty 2xx", {{"body", ""}, {"status", 200}}, std::nullopt, "网络请求失败：响应不是合法 JSON："},
        {"not json", {{"malformed", true}, {"status", 200}, {"body", {}}}, std::nullopt, "网络请求失败：响应不是合法 JSON："},
        {"duplicate", {{"body", R"({"a":1,"a":2})"}, {"status", 200}}, std::nullopt, "网络请求失败：响应不是合法 JSON："},
        {"refused", {{"status", 401}, {"body", {{"error", "e"}}}}, std::nullopt, "服务端返回 401"},
        {"html 500", {{"status", 500}, {"body", "<html></html>"}}, std::nullopt, "服务端返回 500"},
        {"truncated", {{"body", {{"x", 1}}}, {"truncate", true}}, std::nullopt, "网络请求失败：error reading response body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin.set(kEcho, c.switches);
        auto answer = post({});
        if (c.value) {
            ASSERT_TRUE(answer.ok()) << answer.error().display();
            EXPECT_EQ(answer->dump(), *c.value);
        } else {
            ASSERT_FALSE(answer.ok());
            // A prefix is enough, as the parser's own message may follow the colon.
            EXPECT_TRUE(answer.error().display().starts_with(c.failure)) << answer.error().display();
        }
    }
}

TEST_F(FormApi, ARefusalKeepsItsBodyForTheErrorText) {
    // The empty description makes the text fall through to error, which works only if the failure
    // still carries the answer's body.
    standin.set(kEcho, {{"status", 401}, {"body", {{"error_description", ""}, {"error", "invalid_client"}}}});
    auto answer = post({});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, CloudError::Kind::Http);
    EXPECT_EQ(sso_error_text(answer.error()), "invalid_client");
}

// A dropped connection has no status to report, so the kind must be Network, with some text left
// to show.
TEST_F(FormApi, NoAnswerIsANetworkFailure) {
    standin.set(kEcho, {{"drop", true}});
    auto answer = post({});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, CloudError::Kind::Network);
    EXPECT_FALSE(answer.error().text.empty());
}

}  // namespace
