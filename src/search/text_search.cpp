#include "text_search.hpp"

#include "utf8.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace search {

namespace {

std::size_t count_newlines(const char* p, const char* end) {
    std::size_t lines = 0;
#if defined(__SSE2__)
    // Byte-wise counters (a match is -1, subtracted) summed every 255 blocks, before they overflow.
    const __m128i newline = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i counters = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(block, newline));
        }
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        lines += std::size_t(_mm_cvtsi128_si32(sums)) + std::size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; p < end; ++p) lines += *p == '\n';
    return lines;
}

/// Searches one line (without its ending); false once `out` holds `limit` matches.
bool search_line(const TextSearch& search, const char* line, std::size_t size, std::uint64_t number,
                 FileHits& out) {
    const std::size_t cut = utf8::prefix_bytes(line, size, kLineChars);
    std::size_t start = 0;        // byte offset of the remainder
    std::uint64_t start_char = 0;  // its scalar position
    bool text_kept = false;        // whether `out.texts` ends with this line's text
    while (start <= cut) {
        const Matcher::Found found = search.matcher.find(line + start, cut - start);
        // A limit hit ends the line: what was found before it stands, the rest is not searched,
        // and the answer says that matches may be missing.
        if (found.outcome == Matcher::Outcome::Limit) out.cut_short = true;
        if (found.outcome != Matcher::Outcome::Match) return true;
        if (found.begin == found.end) {
            if (start == cut) return true;
            start += utf8::scalar_length(static_cast<unsigned char>(line[start]));
            ++start_char;
            continue;
        }
        const std::size_t ms_byte = start + found.begin;
        const std::size_t me_byte = start + found.end;
        const std::uint64_t ms = start_char + utf8::count(line + start, found.begin);
        const std::uint64_t me = ms + utf8::count(line + ms_byte, found.end - found.begin);
        start = me_byte;
        start_char = me;
        if (search.whole_word) {
            if (ms_byte > 0 && search.matcher.is_word(utf8::decode(utf8::previous(line, line + ms_byte)))) continue;
            if (me_byte < cut && search.matcher.is_word(utf8::decode(line + me_byte))) continue;
        }
        if (!text_kept) {
            out.texts.append(line, cut);
            text_kept = true;
        }
        out.hits.push_back(FileHits::Hit{number, ms + 1, me + 1, std::uint32_t(out.texts.size() - cut),
                                         std::uint32_t(cut)});
        if (out.hits.size() >= search.limit) return false;
    }
    return true;
}

}  // namespace

void search_text(const TextSearch& search, const char* text, std::size_t size, FileHits& out) {
    if (out.hits.size() >= search.limit) return;
    const char* const end = text + size;
    const char* counted = text;  // line starts before this are numbered
    std::uint64_t number = 1;    // the number of the line starting at `counted`
    const char* from = text;     // where the next line to look at starts
    while (from < end) {
        const char* line = from;
        if (search.required) {
            const char* hit = search.required->find(from, end);
            if (!hit) return;
            if (const void* newline = memrchr(from, '\n', std::size_t(hit - from))) {
                line = static_cast<const char*>(newline) + 1;
            }
        }
        number += count_newlines(counted, line);
        const auto* newline = static_cast<const char*>(std::memchr(line, '\n', std::size_t(end - line)));
        const char* line_end = newline ? newline : end;
        std::size_t length = std::size_t(line_end - line);
        if (newline && length > 0 && line_end[-1] == '\r') --length;  // one CR before the LF belongs to the ending
        if (!search_line(search, line, length, number, out)) return;
        // A file of lines that run the engine to its limit takes seconds: once it has shown one,
        // a search nobody waits for ends here, not at the end of the file.
        if (out.cut_short && search.cancelled && *search.cancelled && (*search.cancelled)()) return;
        if (!newline) return;
        from = counted = newline + 1;
        ++number;
    }
}

}  // namespace search
