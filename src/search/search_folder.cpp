/*
 * Runs one search request from start to finish and turns its answer into JSON. search_folder
 * compiles the expression, prepares an optional byte finder that can rule out lines early, and
 * hands both to walk_and_search, which does the reading and matching. It keeps no state of its
 * own.
 */
#include "search_folder.hpp"

#include "folder_walk.hpp"
#include "literal.hpp"
#include "pattern.hpp"

#include <algorithm>
#include <thread>

namespace search {

unsigned default_workers() {
    // Past eight threads the kernel's path look-ups and the one collecting thread set the pace,
    // not the cores: more only add contention.
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0, so the clamp comes before the subtraction: 0 or 1 core
    // gives no workers, 4 give 3, and 32 give 7.
    return std::clamp(cores, 1u, 8u) - 1;
}

std::variant<SearchResponse, std::string> search_folder(const SearchRequest& request, unsigned workers,
                                                        const SearchBounds& bounds) {
    // An empty expression would match at every position, so it is answered before compiling.
    if (request.query.empty()) return SearchResponse{};
    auto compiled = Pattern::compile(expression_for(request.query, request.whole_word, request.use_regex),
                                     request.case_sensitive);
    if (auto* failure = std::get_if<std::string>(&compiled)) return "无效的搜索表达式：" + *failure;
    const Pattern& pattern = std::get<Pattern>(compiled);

    std::optional<LiteralFinder> required;
    if (!request.use_regex) {
        required = LiteralFinder::for_query(request.query, request.case_sensitive);
    } else if (auto byte = pattern.required_byte()) {
        required = LiteralFinder::exact(std::string(1, *byte));
    }

    // The options only refer to pattern, required and bounds, which therefore have to live until
    // the walk returns.
    const WalkOptions options{pattern, required ? &*required : nullptr, request.whole_word,
                              request.max_results == 0 ? kDefaultLimit : request.max_results, workers, bounds};
    return walk_and_search(request.root, options);
}

nlohmann::ordered_json to_json(const SearchResponse& response) {
    nlohmann::ordered_json matches = nlohmann::ordered_json::array();
    for (const SearchMatch& m : response.matches) {
        // Each inner pair of a string and a value makes the library build an object, and
        // ordered_json keeps the keys in this order.
        matches.push_back({{"path", m.path},
                           {"line", m.line},
                           {"column", m.column},
                           {"line_text", m.line_text},
                           {"match_start", m.match_start},
                           {"match_end", m.match_end}});
    }
    return {{"matches", std::move(matches)},
            {"truncated", response.truncated},
            {"scanned_files", response.scanned_files},
            {"incomplete", response.incomplete}};
}

}  // namespace search
