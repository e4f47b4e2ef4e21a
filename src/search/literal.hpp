#pragma once
// A byte string that every match of a literal query must contain, and a fast finder for it: lines
// without it are never handed to the expression engine.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace search {

class LiteralFinder {
public:
    /// The finder for a literal (not regular-expression) query, or nothing when no part of the
    /// query can be looked for byte-wise. Case-sensitive: the whole query. Otherwise the longest
    /// run of scalars whose case-insensitive matches are known byte-wise: ASCII letters compared
    /// without case (except "k" and "s", which also match U+212A KELVIN SIGN and U+017F LONG S),
    /// other ASCII and CJK scalars exactly (they have no other case).
    static std::optional<LiteralFinder> for_query(std::string_view query, bool case_sensitive);

    /// The first occurrence in [begin, end), or nullptr.
    const char* find(const char* begin, const char* end) const;

    /// The bytes looked for (letters lower-cased where they are compared without case).
    const std::string& needle() const { return needle_; }

private:
    LiteralFinder(std::string needle, std::vector<unsigned char> fold);
    bool matches_at(const char* p) const;

    std::string needle_;
    std::vector<unsigned char> fold_;  // 0x20 where the byte is a letter compared without case
    bool any_fold_ = false;
    std::size_t second_ = 0;  // the second byte offset tested block-wise, beside the first
};

/// Whether a scalar is a CJK ideograph, kana, Hangul syllable, Bopomofo or CJK punctuation: scripts
/// without case, so a case-insensitive match of one is the scalar itself.
bool caseless_script(char32_t scalar);

}  // namespace search
