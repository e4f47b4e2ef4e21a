#pragma once
// The folder search: one query over the text files of a folder tree.

#include "response.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>

namespace search {

/// Matches answered when the request's limit is 0.
inline constexpr std::uint64_t kDefaultLimit = 2000;

struct SearchRequest {
    std::string root;   // used exactly as received
    std::string query;  // used exactly as received (not trimmed)
    bool case_sensitive = false;
    bool whole_word = false;
    bool use_regex = false;
    std::uint64_t max_results = 0;  // 0: kDefaultLimit
};

/// Threads a search uses besides the calling one.
unsigned default_workers();

/// The matches of the query under the root, or the failure text "无效的搜索表达式：…" when
/// the expression does not compile (then nothing is read). Keeps nothing between calls.
std::variant<SearchResponse, std::string> search_folder(const SearchRequest& request,
                                                        unsigned workers = default_workers());

/// The answer as compact JSON text's value: keys in the order of the records.
nlohmann::ordered_json to_json(const SearchResponse& response);

/// The failure as the command's error value: a JSON string holding the text unchanged.
nlohmann::ordered_json search_error_text(const std::string& failure);

}  // namespace search
