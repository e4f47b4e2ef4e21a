/*
 * Checks how a long answer is cut into slices and how those slices wait to be fetched. The slicing
 * tests cut JSON arrays and byte strings under a size bound, parse every slice on its own and join
 * the results back to the input. The holding tests store slices under an id and take them back by
 * command, page, id and index, with times passed in so that expiry needs no waiting.
 */
#include "app/answer_slices.hpp"
#include "app/requests.hpp"

#include <gtest/gtest.h>

namespace {

using app::json;
using Clock = app::HeldAnswers::Clock;

/// The elements of the slices, joined in order, as one array.
json joined(const std::vector<std::string>& slices) {
    json all = json::array();
    for (const auto& slice : slices) {
        json part = json::parse(slice);
        // A slice that is no array is reported here, but the joining goes on, so the caller's
        // comparison still runs.
        EXPECT_TRUE(part.is_array()) << slice;
        for (auto& element : part) all.push_back(std::move(element));
    }
    return all;
}

TEST(SliceArrayText, SlicesJoinToTheArrayAndKeepTheirBound) {
    const std::string big(50, 'x');
    json records = json::array();
    // The titles mix characters of one to four bytes, so a slice cut by bytes inside a character
    // would not come back unchanged.
    for (int n = 0; n < 200; ++n) records.push_back({{"title", "笔记 " + std::to_string(n) + " ü😀"}, {"rev", n}});
    struct Case {
        const char* label;
        json array;
        std::size_t bound;
        // 0 leaves the count open: the test then asks for more than one slice.
        std::size_t slices;
    };
    // Brackets and commas count towards the bound. [1,2,3,4] is 9 bytes and fits in 9, while
    // [1,2,3,4,5] is 11 and must split at 10. In the nested case any two neighbours together take
    // 10 bytes, over the bound of 8, so each element gets a slice.
    const Case cases[] = {
        {"empty", json::array(), 16, 1},
        {"short", json::array({1, 2, 3}), 16, 1},
        {"exactly the bound", json::array({1, 2, 3, 4}), 9, 1},  // [1,2,3,4]
        {"one byte over", json::array({1, 2, 3, 4, 5}), 10, 2},
        {"an element longer than the bound", json::array({1, big, 2}), 16, 3},
        {"only an element longer than the bound", json::array({big}), 16, 1},
        {"multibyte records", records, 1024, 0},
        {"nested arrays", json::array({json::array({1, 2}), json::array(), json::array({json::array({3})})}), 8, 3},
    };
    for (const auto& c : cases) {
        const auto slices = app::slice_array_text(c.array, c.bound);
        if (c.slices) EXPECT_EQ(slices.size(), c.slices) << c.label;
        else EXPECT_GT(slices.size(), 1u) << c.label;
        EXPECT_EQ(joined(slices), c.array) << c.label;
        // An element is not divided, so a slice with a single element may exceed the bound: the
        // 50-character string alone takes 54 bytes against 16.
        for (const auto& slice : slices)
            if (json::parse(slice).size() > 1) EXPECT_LE(slice.size(), c.bound) << c.label << ": " << slice;
    }
    EXPECT_EQ(app::slice_array_text(records, app::kAnswerSliceBytes), std::vector{app::to_json_text(records)})
        << "an answer within the bound crosses as it always did";
}

TEST(SliceArrayText, ElementsWithInvalidUtf8AreReplacedAsInTheWholeAnswer) {
    // The literal is split because a hex escape takes every hex digit after it: "\xffb" would be
    // one escape, not a byte followed by b.
    const json names = json::array({std::string("a\xff") + "b", "c"});
    const auto slices = app::slice_array_text(names, 8);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(joined(slices), json::parse(app::to_json_text(names)));
}

TEST(SliceBytesText, EachSliceDecodesOnItsOwnAndTheyJoinToTheBytes) {
    std::vector<std::uint8_t> bytes(1000);
    // A step of 7 runs through all 256 byte values before repeating, and i / 256 shifts each run
    // so that misplaced slices show up.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    struct Case {
        std::size_t count;
        std::size_t bound;
        std::size_t slices;
    };
    // A bound of 14 leaves room for 12 Base64 characters: 9 bytes a slice. One too small for a group
    // still takes one, three bytes.
    const Case cases[] = {{0, 14, 1}, {1, 14, 1}, {9, 14, 1}, {10, 14, 2}, {18, 14, 2}, {1000, 14, 112}, {1000, 15, 112},
                          {1000, 4096, 1}, {2, 3, 1}, {4, 3, 2}};
    // 1000 bytes at 9 a slice need 112 slices, the last holding one byte. A bound of 15 leaves 13
    // characters, still only three whole groups, so the count is the same.
    for (const auto& c : cases) {
        const std::span<const std::uint8_t> given(bytes.data(), c.count);
        const auto slices = app::slice_bytes_text(given, c.bound);
        EXPECT_EQ(slices.size(), c.slices) << c.count << " bytes within " << c.bound;
        std::vector<std::uint8_t> joined_bytes;
        for (const auto& slice : slices) {
            // The smallest slice is one group of four characters in two quotes, 6 bytes, so
            // smaller bounds cannot be kept.
            if (slices.size() > 1 && c.bound >= 6) EXPECT_LE(slice.size(), c.bound) << slice;
            const json text = json::parse(slice);
            ASSERT_TRUE(text.is_string()) << slice;
            const auto decoded = app::decode_base64(text.get<std::string>());
            ASSERT_TRUE(decoded) << slice;
            joined_bytes.insert(joined_bytes.end(), decoded->begin(), decoded->end());
        }
        EXPECT_EQ(joined_bytes, std::vector<std::uint8_t>(given.begin(), given.end())) << c.count << " within " << c.bound;
    }
}

TEST(HeldAnswers, EachSliceIsHandedOutOnceToItsOwnCommandAndPage) {
    app::HeldAnswers held;
    const auto now = Clock::now();
    const auto id = held.hold("cloud_list_docs", "page-a", {"[1]", "[2]", "[3]"}, now);
    // The four refused calls must use nothing up: all three slices are still handed out below, in
    // an order of the reader's choice.
    EXPECT_EQ(held.take("cloud_list_docs", "page-b", id, 0), std::nullopt) << "another page";
    EXPECT_EQ(held.take("fs|read_dir", "page-a", id, 0), std::nullopt) << "another command";
    EXPECT_EQ(held.take("cloud_list_docs", "page-a", id + "0", 0), std::nullopt) << "an unknown id";
    EXPECT_EQ(held.take("cloud_list_docs", "page-a", id, 3), std::nullopt) << "past the last slice";
    EXPECT_EQ(held.take("cloud_list_docs", "page-a", id, 1), "[2]");
    EXPECT_EQ(held.take("cloud_list_docs", "page-a", id, 1), std::nullopt) << "read twice";
    EXPECT_EQ(held.take("cloud_list_docs", "page-a", id, 0), "[1]");
    EXPECT_FALSE(held.empty());
    EXPECT_EQ(held.take("cloud_list_docs", "page-a", id, 2), "[3]");
    EXPECT_TRUE(held.empty()) << "dropped once every slice was read";
}

TEST(HeldAnswers, BoundedInCountAgeAndPage) {
    app::HeldAnswers held;
    const auto start = Clock::now();
    std::vector<std::string> ids;
    // Runs one time more than the maximum, so the last hold pushes out the first. The holds lie
    // one second apart, which gives each id its own age.
    for (std::size_t n = 0; n <= app::kMaxHeldAnswers; ++n)
        ids.push_back(held.hold("cloud_list_docs", "page-a", {"[1]", "[2]"}, start + std::chrono::seconds(n)));
    EXPECT_EQ(held.take("cloud_list_docs", "page-a", ids.front(), 0), std::nullopt) << "the oldest made room";
    EXPECT_EQ(held.take("cloud_list_docs", "page-a", ids[1], 0), "[1]");

    // At this moment ids[1], held at start + 1 s, is exactly one lifetime old and goes; ids[2] is
    // a second younger and stays.
    held.forget_expired(start + app::kHeldAnswerLifetime + std::chrono::seconds(1));
    EXPECT_EQ(held.take("cloud_list_docs", "page-a", ids[1], 1), std::nullopt) << "held for longer than its lifetime";
    EXPECT_EQ(held.take("cloud_list_docs", "page-a", ids[2], 0), "[1]") << "held for less than its lifetime";

    // ids[2] still has its second slice unread, so the store is not empty before this call.
    held.forget_other_pages("page-b");
    EXPECT_TRUE(held.empty()) << "a page that reloaded reads none of the old page's answers";
}

}  // namespace
