#pragma once
// Searching the lines of one file's text.

#include "literal.hpp"
#include "pattern.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace search {

/// Characters of a line that are searched and answered as its text.
inline constexpr std::size_t kLineChars = 500;

struct TextSearch {
    Matcher& matcher;
    const LiteralFinder* required;  // lines without it hold no match; may be null
    bool whole_word;
    std::size_t limit;  // no more matches than this are wanted
    // True once nobody waits for the matches; asked after each line once the engine's limit has
    // cut one short (such files are the slow ones). May be null.
    const std::function<bool()>* cancelled = nullptr;
};

/// The matches of one file, kept compact until they are collected: the texts of the lines with
/// matches lie one after the other in `texts`.
struct FileHits {
    struct Hit {
        std::uint64_t line;
        std::uint64_t start;  // scalar positions from 1, end exclusive
        std::uint64_t end;
        std::uint32_t text_begin;  // the line's text in `texts`
        std::uint32_t text_size;
    };
    std::vector<Hit> hits;
    std::string texts;
    bool cut_short = false;  // the engine's limit ended the search of some line early

    std::string_view text(const Hit& hit) const { return std::string_view(texts).substr(hit.text_begin, hit.text_size); }
};

/// Appends the matches of valid UTF-8 text to `out`, in line order and in order within a line,
/// until `out` holds `limit` matches or the search is cancelled.
void search_text(const TextSearch& search, const char* text, std::size_t size, FileHits& out);

}  // namespace search
