/*
 * Checks the values made for a PKCE sign-in: the challenge derived from a verifier, the text form
 * of random bytes, and the full set from new_pkce. The random source can be passed in as a
 * callable that fills a buffer and returns whether it succeeded. Tests use this to supply fixed
 * octets or to force a failure.
 */
#include "cloud/pkce/pkce.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Empty text passes too, so callers check lengths separately.
bool only_urlsafe(const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string::npos;
}

TEST(Pkce, ChallengeOfTheRfc7636Verifier) {
    EXPECT_EQ(cloud::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, AValueIsTheUnpaddedUrlSafeEncodingOfItsRandomBytes) {
    // RFC 7636 appendix B: the verifier is the encoding of these 32 octets.
    auto rfc_octets = [](unsigned char* out, std::size_t count) {
        static constexpr unsigned char kOctets[] = {116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96,
                                                    125, 216, 173, 187, 186, 22, 212, 37, 77, 105, 214,
                                                    191, 240, 91, 88, 5, 88, 83, 132, 141, 121};
        // Refusing any other count keeps the copy inside the caller's buffer, and also makes the
        // test fail if a size other than the requested 32 is asked for.
        if (count != sizeof kOctets) return false;
        std::copy(std::begin(kOctets), std::end(kOctets), out);
        return true;
    };
    EXPECT_EQ(cloud::random_urlsafe(32, rfc_octets), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
}

TEST(Pkce, EveryValueHasItsLengthAndTheSafeAlphabet) {
    // Shared by all rounds and all four fields, so a state equal to a nonce, or to a value from an
    // earlier round, also counts as a repeat.
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto params = cloud::new_pkce();
        ASSERT_TRUE(params.has_value());
        // Unpadded Base64 of 32 bytes takes (4 * 32 + 2) / 3 = 43 digits; 24 digits carry exactly
        // 18 bytes.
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
    // A static local is usable in the lambda without a capture. It keeps its value when the test
    // is repeated in one process, hence the reset below.
    static int calls;
    calls = 0;
    auto fail_after = [](unsigned char* out, std::size_t count) {
        // The first request succeeds, so a failure part-way through an attempt is covered too.
        for (std::size_t i = 0; i < count; ++i) out[i] = 0;
        // True for call 1 and false from call 2 on, so the test holds only if new_pkce asks more
        // than once and gives up on the later failure.
        return ++calls == 1;
    };
    EXPECT_FALSE(cloud::new_pkce(fail_after).has_value());
    EXPECT_FALSE(cloud::random_urlsafe(18, [](unsigned char*, std::size_t) { return false; }).has_value());
}

}  // namespace
