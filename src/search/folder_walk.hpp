#pragma once
// The walk over a folder tree: listing and searching run on several threads, while the answer
// is assembled in the one order a depth-first walk gives (a folder's files in listing order, then
// its subfolders, each in turn), so it is the same whatever the threads do.

#include "literal.hpp"
#include "pattern.hpp"
#include "response.hpp"
#include "search_folder.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace search {

/// Largest file that is searched, in bytes.
inline constexpr std::uint64_t kLargestFile = 4'194'304;

/// Whether a folder of this name is entered.
bool enters_folder(std::string_view name);
/// Whether a file of this name has a searched extension.
bool searched_extension(std::string_view name);
/// `folder` + "/" + `name`, without doubling a "/" that ends `folder`.
std::string join_path(std::string_view folder, std::string_view name);

struct WalkOptions {
    const Pattern& pattern;
    const LiteralFinder* required;  // may be null
    bool whole_word;
    std::uint64_t limit;  // > 0
    unsigned threads;     // workers besides the calling thread; 0 walks on the calling thread alone
    const SearchBounds& bounds;
};

/// Walks `root` and answers what was found. A root that cannot be listed answers nothing. Each
/// real folder (device and inode) is walked once, under the first path the walk order reaches
/// it by, however many links lead to it.
SearchResponse walk_and_search(const std::string& root, const WalkOptions& options);

}  // namespace search
