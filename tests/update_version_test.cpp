/*
 * Pins how version strings are parsed and how an update is judged newer, using tables of inputs
 * and expected results. Parsing is checked first, because the comparison results follow from the
 * numbers it yields. The later tests add what the numbers alone can't decide: a suffix on either
 * side, and a current version without digits.
 */
#include "cloud/update/version.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using cloud::is_newer_version;
using cloud::parse_version_triple;
using cloud::VersionTriple;

TEST(VersionTriple, Parsing) {
    // Text from the first '-' or '+' is dropped before splitting, so "1.-2.3" leaves "1." and
    // gives 1.0.0. A part that is empty, not a number or above 4294967295 counts as 0, and a
    // fourth part is ignored.
    const std::pair<const char*, VersionTriple> cases[] = {
        {"0.1.7", {0, 1, 7}},
        {"1.0", {1, 0, 0}},
        {"2", {2, 0, 0}},
        {"0.1.7.1", {0, 1, 7}},
        {"v0.2.0", {0, 2, 0}},
        {" 0 . 1 . 8 ", {0, 1, 8}},
        {"\u3000" "1\u00A0.2.3\t", {1, 2, 3}},
        {"0.2.0-beta.5", {0, 2, 0}},
        {"1.2.3+build.9", {1, 2, 3}},
        {"4294967295.1.1", {4294967295u, 1, 1}},
        {"4294967296.1.1", {0, 1, 1}},
        {"1..3", {1, 0, 3}},
        {"1.x.3", {1, 0, 3}},
        {"1.-2.3", {1, 0, 0}},
        {"+1.2.3", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"latest", {0, 0, 0}},
    };
    for (const auto& [text, triple] : cases) {
        auto parsed = parse_version_triple(text);
        EXPECT_EQ(std::tie(parsed.major, parsed.minor, parsed.patch), std::tie(triple.major, triple.minor, triple.patch))
            << '"' << text << '"';
    }
}

TEST(VersionComparison, AgainstTheProgramsVersion) {
    // The leading v is not stripped: "v1" is no number and counts as 0, so "v1.0.0" becomes 0.0.0
    // and loses to 0.1.7, while "v0.2.0" still wins through its 2.
    const std::pair<const char*, bool> cases[] = {
        {"0.1.8", true},
        {"0.1.7", false},
        {"0.1.6", false},
        {"0.2.0-beta", true},
        {"0.1.7-beta", false},
        {"0.1.8-rc.1", true},
        {"1.0", true},
        {"0.1.7.1", false},
        {"v0.2.0", true},
        {"v1.0.0", false},
        {" 0.1.8 ", true},
        {"latest", false},
        {"", false},
        {"-1", false},
        {"99999999999.0.0", false},
        {"0.10.0", true},
    };
    for (const auto& [remote, newer] : cases) EXPECT_EQ(is_newer_version(remote, "0.1.7"), newer) << '"' << remote << '"';
}

TEST(VersionComparison, FromAPreRelease) {
    // With equal numbers, the remote wins only if it has no suffix and the current version has
    // one; two suffixes are never ranked.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"0.2.0", "0.2.0-beta", true},
        {"0.2.0+build", "0.2.0-beta", false},
        {"0.2.0-rc", "0.2.0-beta", false},
        {"0.2.1-alpha", "0.2.0-beta", true},
        {"0.1.9", "0.2.0-beta", false},
        {"0.2.0", "0.2.0+local", true},
    };
    for (const auto& [remote, current, newer] : cases) {
        EXPECT_EQ(is_newer_version(remote, current), newer) << remote << " against " << current;
    }
}

TEST(VersionComparison, ACurrentVersionWithoutDigitsIsNeverOlder) {
    EXPECT_FALSE(is_newer_version("9.9.9", "dev"));
    EXPECT_FALSE(is_newer_version("9.9.9", ""));
    EXPECT_FALSE(is_newer_version("9.9.9", "-9.9.9"));
    // "v0" contains a digit, so it counts as 0.0.0 and can be outdated.
    EXPECT_TRUE(is_newer_version("9.9.9", "v"  "0"));
}

}  // namespace
