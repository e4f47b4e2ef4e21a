#pragma once
// A large array answer, or a large answer of raw bytes, crosses the call channel in slices, each its
// own reply, so that the page never takes in (and parses) the whole text in one task, and the engine
// never holds the text of a whole file for a reply. The slices wait here until the page has read them;
// what is held is bounded in count and age.

#include "answer.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// About the size of one slice's JSON text; an array answer no longer than this goes in one reply.
inline constexpr std::size_t kAnswerSliceBytes = std::size_t{1} << 20;
/// Answers held at once; holding one more drops the oldest. Room for the reads of a good many large
/// files opened together (each is read slice by slice while the others are).
inline constexpr std::size_t kMaxHeldAnswers = 16;
/// How long the page has to read the slices of an answer.
inline constexpr std::chrono::seconds kHeldAnswerLifetime{60};

/// The JSON text of `array` in slices: each slice is the JSON array text of consecutive elements,
/// no longer than `slice_bytes` unless it holds a single element that is longer by itself. Joined
/// in order, the slices' elements are the array's; an empty array is the one slice "[]".
std::vector<std::string> slice_array_text(const json& array, std::size_t slice_bytes);

/// `bytes` in slices for the page to decode one by one: each slice is the JSON string text of the
/// Base64 of consecutive bytes, at most about `slice_bytes` long, and decodes on its own (a multiple of
/// three bytes, all but the last). Decoded and joined in order, the slices are `bytes`; no bytes are
/// the one slice "\"\"".
std::vector<std::string> slice_bytes_text(std::span<const std::uint8_t> bytes, std::size_t slice_bytes);

/// The answer to a part request for an answer or slice that is not held (never was, already read,
/// dropped for age or for a newer answer, or asked by another page or for another command).
std::string answer_part_error();

/// The slices of the answers the page is reading.
class HeldAnswers {
public:
    using Clock = std::chrono::steady_clock;

    /// Keeps the slices of the answer to command `name` that page `page` called; answers their id.
    std::string hold(std::string name, std::string page, std::vector<std::string> slices, Clock::time_point now);

    /// Slice `index` of answer `id`, handed out once and only for the same command and page. An
    /// answer is dropped once each of its slices was read. None for anything not held.
    std::optional<std::string> take(std::string_view name, std::string_view page, std::string_view id,
                                    std::size_t index);

    /// Drops the answers of every page but `page`: a page that reloaded never reads its old ones.
    void forget_other_pages(std::string_view page);

    /// Drops the answers held for longer than kHeldAnswerLifetime at `now`.
    void forget_expired(Clock::time_point now);

    bool empty() const { return held_.empty(); }

private:
    struct Held {
        std::string id;
        std::string name;
        std::string page;
        std::vector<std::string> slices;  // a slice already read is empty
        std::size_t unread = 0;
        Clock::time_point since;
    };

    std::vector<Held> held_;  // oldest first
    std::uint64_t last_id_ = 0;
};

}  // namespace app
