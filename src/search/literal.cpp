/*
 * Turns a literal query into a byte string that its matches must contain, and scans text for that
 * string. for_query chooses the bytes and builds a parallel fold mask, 0x20 for a letter compared
 * without case and 0 otherwise. find ORs the mask onto the text before comparing, so one test
 * covers both cases. Where SSE2 is available it filters 16 starts at a time, and matches_at
 * confirms the candidates.
 */
#include "literal.hpp"

#include "utf8.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace search {

namespace {

// Bytes from 0x80 up stay above 'z' after the OR, so parts of UTF-8 sequences are never taken for
// letters.
bool ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

}  // namespace

bool caseless_script(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) ||    // CJK radicals, Kangxi radicals
           (c >= 0x3000 && c <= 0x303F) ||    // CJK symbols and punctuation
           (c >= 0x3040 && c <= 0x312F) ||    // Hiragana, Katakana, Bopomofo
           (c >= 0x3190 && c <= 0x31FF) ||    // Kanbun, Bopomofo extended, CJK strokes, Katakana ext.
           (c >= 0x3400 && c <= 0x4DBF) ||    // CJK extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||    // CJK unified ideographs
           (c >= 0xAC00 && c <= 0xD7A3) ||    // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||    // CJK compatibility ideographs
           (c >= 0x20000 && c <= 0x3FFFF);    // CJK extensions B and later
}

std::optional<LiteralFinder> LiteralFinder::for_query(std::string_view query, bool case_sensitive) {
    if (query.empty()) return std::nullopt;
    if (case_sensitive) return LiteralFinder(std::string(query), std::vector<unsigned char>(query.size(), 0));

    // The longest run of scalars that can be compared byte-wise.
    std::size_t best_begin = 0, best_end = 0, run_begin = 0;
    for (std::size_t i = 0; i < query.size();) {
        const auto lead = static_cast<unsigned char>(query[i]);
        const std::size_t length = utf8::scalar_length(lead);
        const char32_t scalar = utf8::decode(query.data() + i);
        const bool usable = scalar < 0x80 ? (scalar | 0x20) != 'k' && (scalar | 0x20) != 's'
                                          : caseless_script(scalar);
        // For "ask for", "s" and "k" push run_begin to 2 and then 3, and the run from 3 to 7, "
        // for", beats the lone "a". Equal runs keep the earlier one; "sk" has no usable run and
        // gives nothing.
        if (!usable) {
            run_begin = i + length;
        } else if (i + length - run_begin > best_end - best_begin) {
            best_begin = run_begin;
            best_end = i + length;
        }
        i += length;
    }
    if (best_end == best_begin) return std::nullopt;

    std::string needle(query.substr(best_begin, best_end - best_begin));
    std::vector<unsigned char> fold(needle.size(), 0);
    for (std::size_t i = 0; i < needle.size(); ++i) {
        const auto c = static_cast<unsigned char>(needle[i]);
        if (ascii_letter(c)) {
            fold[i] = 0x20;
            needle[i] = char(c | 0x20);
        }
    }
    return LiteralFinder(std::move(needle), std::move(fold));
}

LiteralFinder::LiteralFinder(std::string needle, std::vector<unsigned char> fold)
    : needle_(std::move(needle)), fold_(std::move(fold)) {
    for (unsigned char f : fold_) any_fold_ = any_fold_ || f != 0;
    // Needs a non-empty needle, which for_query ensures; with a single byte both block tests look
    // at the same offset.
    second_ = needle_.size() - 1;
}

bool LiteralFinder::matches_at(const char* p) const {
    if (!any_fold_) return std::memcmp(p, needle_.data(), needle_.size()) == 0;
    for (std::size_t i = 0; i < needle_.size(); ++i) {
        if ((static_cast<unsigned char>(p[i]) | fold_[i]) != static_cast<unsigned char>(needle_[i])) return false;
    }
    return true;
}

const char* LiteralFinder::find(const char* begin, const char* end) const {
    const std::size_t m = needle_.size();
    // Also keeps end - m from pointing before begin.
    if (std::size_t(end - begin) < m) return nullptr;
    const char* p = begin;
    const char* last = end - m;  // the last place an occurrence can start
#if defined(__SSE2__)
    // Test the first and the last byte of the needle at 16 places at once; check the rest only
    // where both agree.
    const __m128i first = _mm_set1_epi8(needle_[0]);
    const __m128i first_fold = _mm_set1_epi8(char(fold_[0]));
    const __m128i second = _mm_set1_epi8(needle_[second_]);
    const __m128i second_fold = _mm_set1_epi8(char(fold_[second_]));
    // All 16 places are then valid starts, and the load at p + second_ stays inside the text: for
    // a 3-byte needle in 18 bytes it reads bytes 2 to 17.
    while (last - p >= 15) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), first_fold);
        const __m128i b =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + second_)), second_fold);
        unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
        // Lowest bit first, so the earliest start in the block wins.
        while (bits != 0) {
            const char* candidate = p + __builtin_ctz(bits);
            if (matches_at(candidate)) return candidate;
            bits &= bits - 1;
        }
        p += 16;
    }
#endif
    // Fewer than 16 starts remain here, or all of them without SSE2.
    for (; p <= last; ++p) {
        if (matches_at(p)) return p;
    }
    return nullptr;
}

}  // namespace search
