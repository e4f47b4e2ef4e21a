#pragma once
// The folder search: one query over the text files of a folder tree.

#include "response.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace search {

/// Matches answered when the request's limit is 0.
inline constexpr std::uint64_t kDefaultLimit = 2000;
/// The most matches the backend command answers, whatever the page asks: each holds up to 500
/// characters of its line, and nobody reads more than this in a list. (The engine itself takes any
/// limit, so that its answers can be compared whole with other tools.)
inline constexpr std::uint64_t kLargestLimit = 10000;

struct SearchRequest {
    std::string root;   // used exactly as received
    std::string query;  // used exactly as received (not trimmed)
    bool case_sensitive = false;
    bool whole_word = false;
    bool use_regex = false;
    std::uint64_t max_results = 0;  // 0: kDefaultLimit
};

/// What keeps a walk within bounds besides its request.
struct SearchBounds {
    /// Whether the walk may read a folder or file at this physical path (absolute, normalised,
    /// links followed); unset: everything.
    std::function<bool(std::string_view physical)> may_read;
    /// True once nobody waits for the answer: the walk stops soon and answers what it has, as
    /// truncated. Called from several threads. Unset: never.
    std::function<bool()> cancelled;
};

/// Threads a search uses besides the calling one.
unsigned default_workers();

/// The matches of the query under the root, or the failure text "无效的搜索表达式：…" when
/// the expression does not compile (then nothing is read). Keeps nothing between calls.
std::variant<SearchResponse, std::string> search_folder(const SearchRequest& request,
                                                        unsigned workers = default_workers(),
                                                        const SearchBounds& bounds = {});

/// The answer as compact JSON text's value: keys in the order of the records.
nlohmann::ordered_json to_json(const SearchResponse& response);

}  // namespace search
