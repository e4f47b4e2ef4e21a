// Builds the expression for a query, compiles it with PCRE2 and runs it on single lines under
// fixed limits. Pattern::compile first lets unsupported_construct scan the text for refused
// syntax, then compiles the expression and a small word class beside it. A Matcher borrows that
// Pattern and owns the scratch memory which find and is_word write to, hence one per thread. The
// code unit width has to be defined before pcre2.h is included, since it selects the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "pattern.hpp"

#include <pcre2.h>

#include <cctype>

namespace search {

namespace {

// A line is at most 500 scalars, so honest expressions stay far below these; a hostile one
// (nested quantifiers backtracking exponentially) meets them within milliseconds.
constexpr std::uint32_t kMatchLimit = 1'000'000;
// Depth and heap limits bind the interpreter; JIT code is bounded by the match limit and its own
// stack.
constexpr std::uint32_t kDepthLimit = 10'000;
// Counted in KiB, so this is 64 MiB; the JIT stack sizes below are in bytes.
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

std::string engine_message(int code) {
    PCRE2_UCHAR buffer[256];
    int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    // Negative when the engine has no text for the code or the buffer is too small.
    if (length < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), std::size_t(length));
}

std::string at_offset(std::string message, std::size_t offset) {
    return message + " at offset " + std::to_string(offset);
}

}  // namespace

std::string escape_literal(std::string_view query) {
    std::string out;
    out.reserve(query.size() + query.size() / 4);
    for (char c : query) {
        // The set is pure ASCII, so multi-byte UTF-8 sequences pass through whole: "a.b" becomes
        // "a\.b".
        if (kEscapedCharacters.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string expression_for(std::string_view query, bool whole_word, bool use_regex) {
    // whole_word has no effect on the expression here; search_folder passes the flag on to the
    // walk separately.
    if (use_regex) return std::string(query);
    std::string escaped = escape_literal(query);
    return whole_word ? "\\b" + escaped + "\\b" : escaped;
}

// One pass from left to right that reports the first refused construct with its byte offset. It
// tracks only escapes, quoted text and classes, and leaves malformed syntax to the compiler.
std::optional<std::string> unsupported_construct(std::string_view p) {
    const std::size_t n = p.size();
    // Past the end this gives a zero byte, which equals none of the characters tested, so
    // look-ahead needs no length checks.
    auto at = [&](std::size_t i) { return i < n ? p[i] : '\0'; };
    bool in_class = false;
    for (std::size_t i = 0; i < n;) {
        const char c = p[i];
        if (c == '\\') {
            const char d = at(i + 1);
            if (d == 'Q') {  // quoted text up to \E is literal, also inside a class
                std::size_t close = p.find("\\E", i + 2);
                i = close == std::string_view::npos ? n : close + 2;
                continue;
            }
            // Inside a class these escapes are not references, so "[\1]" passes this scan.
            if (!in_class) {
                if (d >= '1' && d <= '9') return at_offset("back-references are not supported", i);
                if (d == 'g' || d == 'k') return at_offset("back-references and subroutine calls are not supported", i);
                if (d == 'K') return at_offset("\\K is not supported", i);
            }
            // Skips the escaped character too, so "\[" opens no class and "\++" is a repeated
            // plus, not a possessive quantifier.
            i += 2;
            continue;
        }
        if (in_class) {
            // Jumping over the whole name keeps its "]" from ending the outer class.
            if (c == '[' && at(i + 1) == ':') {  // a POSIX class such as [:alpha:]
                std::size_t close = p.find(":]", i + 2);
                i = close == std::string_view::npos ? i + 1 : close + 2;
                continue;
            }
            if (c == ']') in_class = false;
            ++i;
            continue;
        }
        if (c == '[') {
            in_class = true;
            ++i;
            if (at(i) == '^') ++i;
            if (at(i) == ']') ++i;  // a "]" first in a class is literal
            continue;
        }
        if (c == '(' && at(i + 1) == '*') return at_offset("backtracking control verbs are not supported", i);
        if (c == '(' && at(i + 1) == '?') {
            const char e = at(i + 2);
            const char f = at(i + 3);
            // The character after "<" decides: "(?<=" is refused, while a named group such as
            // "(?<n>" goes on.
            if (e == '=' || e == '!' || (e == '<' && (f == '=' || f == '!')))
                return at_offset("look-around is not supported", i);
            if (e == '>') return at_offset("atomic groups are not supported", i);
            if (e == '|') return at_offset("branch reset groups are not supported", i);
            if (e == '(') return at_offset("conditional groups are not supported", i);
            if (e == 'C') return at_offset("callouts are not supported", i);
            // The sign needs a digit after it, so "(?-1)" is refused but the option setting
            // "(?-i)" is not.
            if (e == 'R' || e == '&' || std::isdigit(static_cast<unsigned char>(e)) ||
                ((e == '+' || e == '-') && std::isdigit(static_cast<unsigned char>(f))))
                return at_offset("recursion and subroutine calls are not supported", i);
            if (e == 'P' && (f == '=' || f == '>'))
                return at_offset("back-references and subroutine calls are not supported", i);
        }
        // For "a{2}+" the brace at 3 is followed by "+", the text between the braces is "2", and
        // offset 4 is reported.
        if ((c == '*' || c == '+' || c == '?' || c == '}') && at(i + 1) == '+') {
            bool quantifier = c != '}';
            if (c == '}') {  // "{2}+" is possessive, a lone "}+" is a literal brace repeated
                std::size_t open = p.rfind('{', i);
                quantifier = open != std::string_view::npos && open + 1 < i &&
                             p.substr(open + 1, i - open - 1).find_first_not_of("0123456789,") ==
                                 std::string_view::npos;
            }
            if (quantifier) return at_offset("possessive quantifiers are not supported", i + 1);
        }
        ++i;
    }
    return std::nullopt;
}

// Defined here because the header only forward-declares the PCRE2 types.
void Pattern::CodeFree::operator()(pcre2_code* code) const { pcre2_code_free(code); }

std::variant<Pattern, std::string> Pattern::compile(std::string_view expression, bool case_sensitive) {
    if (auto refused = unsupported_construct(expression)) return *refused;

    // Owned by a unique_ptr, so the early returns below free it as well.
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    // Only LF counts as a newline, so "." can match a CR inside a line.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);

    // "\C" is forbidden because it could split a UTF-8 sequence, and "$" matches only at the very
    // end of the subject.
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C | PCRE2_DOLLAR_ENDONLY;
    if (!case_sensitive) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), options,
                                     &error, &offset, context.get());
    if (!code) return at_offset(engine_message(error), offset);

    Pattern pattern;
    // Owned from here on, so a later failure frees the code; copies of a Pattern share it.
    pattern.code_ = std::shared_ptr<pcre2_code>(code, CodeFree{});
    // The engine's own count backs up the text scan above.
    std::uint32_t backrefs = 0;
    pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &backrefs);
    if (backrefs > 0) return std::string("back-references are not supported");
    // A JIT failure is no error: find then uses the interpreter.
    pattern.jit_ = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;

    static constexpr std::string_view kWord = "[\\p{L}\\p{N}_]";
    pcre2_code* word = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kWord.data()), kWord.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED, &error, &offset, nullptr);
    if (!word) return at_offset(engine_message(error), offset);
    pattern.word_ = std::shared_ptr<pcre2_code>(word, CodeFree{});
    return pattern;
}

// Keeps a reference, so the Pattern must outlive the Matcher. Match data made from the pattern has
// room for all its groups.
Matcher::Matcher(const Pattern& pattern) : pattern_(pattern) {
    data_ = pcre2_match_data_create_from_pattern(pattern.code(), nullptr);
    word_data_ = pcre2_match_data_create_from_pattern(pattern.word_class(), nullptr);
    context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context_, kMatchLimit);
    pcre2_set_depth_limit(context_, kDepthLimit);
    pcre2_set_heap_limit(context_, kHeapLimitKiB);
    if (pattern.jit()) {
        stack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
        if (stack_) pcre2_jit_stack_assign(context_, nullptr, stack_);
    }
}

Matcher::~Matcher() {
    // The PCRE2 free functions accept null, as stack_ is without JIT.
    pcre2_jit_stack_free(stack_);
    pcre2_match_context_free(context_);
    pcre2_match_data_free(word_data_);
    pcre2_match_data_free(data_);
}

Matcher::Found Matcher::find(const char* subject, std::size_t size) {
    const auto* s = reinterpret_cast<PCRE2_SPTR>(subject);
    // Subjects are checked as UTF-8 once per file, never again per match.
    int rc = pattern_.jit() ? pcre2_jit_match(pattern_.code(), s, size, 0, PCRE2_NO_UTF_CHECK, data_, context_)
                            : pcre2_match(pattern_.code(), s, size, 0, PCRE2_NO_UTF_CHECK, data_, context_);
    if (rc == PCRE2_ERROR_NOMATCH) return {Outcome::NoMatch};
    // Any other engine error also ends up here as Limit.
    if (rc < 0) return {Outcome::Limit};  // a limit, or the JIT stack, ran out
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
    return {Outcome::Match, ovector[0], ovector[1]};
}

// ASCII is answered directly; other scalars are encoded as UTF-8 and put to the word class. U+00E9
// becomes C3 A9. Surrogates and values above U+10FFFF must not be passed, as the encoding is not
// checked.
bool Matcher::is_word(char32_t scalar) {
    if (scalar < 0x80) {
        return (scalar >= '0' && scalar <= '9') || (scalar >= 'a' && scalar <= 'z') ||
               (scalar >= 'A' && scalar <= 'Z') || scalar == '_';
    }
    char bytes[4];
    std::size_t size;
    if (scalar < 0x800) {
        bytes[0] = char(0xC0 | (scalar >> 6));
        bytes[1] = char(0x80 | (scalar & 0x3F));
        size = 2;
    } else if (scalar < 0x10000) {
        bytes[0] = char(0xE0 | (scalar >> 12));
        bytes[1] = char(0x80 | ((scalar >> 6) & 0x3F));
        bytes[2] = char(0x80 | (scalar & 0x3F));
        size = 3;
    } else {
        bytes[0] = char(0xF0 | (scalar >> 18));
        bytes[1] = char(0x80 | ((scalar >> 12) & 0x3F));
        bytes[2] = char(0x80 | ((scalar >> 6) & 0x3F));
        bytes[3] = char(0x80 | (scalar & 0x3F));
        size = 4;
    }
    // Its own match data leaves the offsets of the last find untouched.
    return pcre2_match(pattern_.word_class(), reinterpret_cast<PCRE2_SPTR>(bytes), size, 0, PCRE2_NO_UTF_CHECK,
                       word_data_, nullptr) > 0;
}

}  // namespace search
