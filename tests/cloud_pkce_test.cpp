/*
 * Checks the sign-in values from the bottom up: the URL-safe encoding on known bytes, the
 * challenge on a published pair, then whole sets of random values. The last test swaps in a random
 * source that fails, and expects no result at all rather than a partly filled one.
 */
#include "cloud/pkce/pkce.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// An empty string passes too, since nothing outside the alphabet is found in it; callers check the
// length separately.
bool only_urlsafe(const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string::npos;
}

TEST(Pkce, ChallengeOfTheRfc7636Verifier) {
    EXPECT_EQ(cloud::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, Base64UrlAgainstKnownBytes) {
    const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
        {{}, ""},
        {{0x66}, "Zg"},
        {{0x66, 0x6f}, "Zm8"},
        {{0x66, 0x6f, 0x6f}, "Zm9v"},
        {{0xfb, 0xff}, "-_8"},          // the two letters that differ from plain Base64
        {{0xff, 0xff, 0xfe}, "___-"},
        // RFC 7636 appendix B: the verifier is the encoding of these 32 octets.
        {{116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186,
          22, 212, 37, 77, 105, 214, 191, 240, 91, 88, 5, 88, 83, 132, 141, 121},
         "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(cloud::base64url_encode(bytes), text) << text;
    // Unpadded length in integer division: one, two and three bytes give 6/3 = 2, 10/3 = 3 and
    // 14/3 = 4 characters, so an added '=' would fail here.
    for (std::size_t n = 0; n <= 40; ++n) {
        EXPECT_EQ(cloud::base64url_encode(std::vector<std::uint8_t>(n, 0xff)).size(), (4 * n + 2) / 3) << n;
    }
}

TEST(Pkce, EveryValueHasItsLengthAndTheSafeAlphabet) {
    // One set serves all four kinds of value and all 200 rounds, so a state equal to an earlier
    // nonce fails as well.
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto params = cloud::new_pkce();
        ASSERT_TRUE(params.has_value());
        EXPECT_EQ(params->code_verifier.size(), 43u);
        EXPECT_EQ(params->code_challenge.size(), 43u);
        EXPECT_EQ(params->state.size(), 24u);
        EXPECT_EQ(params->nonce.size(), 24u);
        for (const std::string* value :
             {&params->code_verifier, &params->code_challenge, &params->state, &params->nonce}) {
            EXPECT_TRUE(only_urlsafe(*value)) << *value;
            EXPECT_TRUE(seen.insert(*value).second) << "a value came twice: " << *value;
        }
        EXPECT_EQ(params->code_challenge, cloud::pkce_challenge(params->code_verifier));
    }
}

TEST(Pkce, AFailingRandomSourceGivesNoValues) {
    static int calls;
    // A static local outlives the test, so a repeated run in the same process has to start from
    // zero again.
    calls = 0;
    auto fail_after = [](unsigned char* out, std::size_t count) {
        // The first request succeeds, so a failure part-way through an attempt is covered too.
        for (std::size_t i = 0; i < count; ++i) out[i] = 0;
        return ++calls == 1;
    };
    EXPECT_FALSE(cloud::new_pkce(fail_after).has_value());
    EXPECT_FALSE(cloud::random_urlsafe(18, [](unsigned char*, std::size_t) { return false; }).has_value());
}

}  // namespace
