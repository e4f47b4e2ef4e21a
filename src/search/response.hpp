#pragma once
// The answer of a folder search.

#include <cstdint>
#include <string>
#include <vector>

namespace search {

/// One match. Positions count Unicode scalar values from 1 and lie inside `line_text`.
struct SearchMatch {
    std::string path;
    std::uint64_t line = 0;
    std::uint64_t column = 0;  // always match_start
    std::string line_text;     // the line without its ending, cut to its first 500 scalars
    std::uint64_t match_start = 0;
    std::uint64_t match_end = 0;  // exclusive

    bool operator==(const SearchMatch&) const = default;
};

struct SearchResponse {
    std::vector<SearchMatch> matches;  // walk order, then line, then position
    bool truncated = false;            // the list reached the limit, or the search was cancelled
    std::uint64_t scanned_files = 0;   // files that passed the name and size tests and were opened
    // Some line was too costly for the expression engine: its search ended early, so matches
    // may be missing although the list did not reach the limit.
    bool incomplete = false;
};

}  // namespace search
