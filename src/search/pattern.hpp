#pragma once
// The compiled expression of one search, and the per-thread state that runs it.
//
// Expressions are PCRE2 in UTF and Unicode-property mode (Unicode case folding, \w, \d, \b), limited
// to what RE2 accepts: look-around, back-references, recursion, atomic groups, possessive
// quantifiers, conditionals and backtracking verbs are refused as compile errors, so every
// accepted expression means what it means in RE2 (leftmost-first).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;
struct pcre2_real_jit_stack_8;

namespace search {

/// Characters that a literal query escapes with a backslash.
inline constexpr std::string_view kEscapedCharacters = "\\.+*?()|[]{}^$#&-~";

/// The query with each escaped character preceded by a backslash.
std::string escape_literal(std::string_view query);

/// The expression a query searches for: the query itself with `use_regex`, else the escaped
/// query, wrapped in "\b" … "\b" for whole words.
std::string expression_for(std::string_view query, bool whole_word, bool use_regex);

/// Why an expression uses something outside RE2's syntax, in the words of an engine message,
/// or nothing when it does not.
std::optional<std::string> unsupported_construct(std::string_view expression);

class Pattern {
public:
    /// Compiles the expression; the failure is the engine's description of the fault.
    static std::variant<Pattern, std::string> compile(std::string_view expression, bool case_sensitive);

    pcre2_real_code_8* code() const { return code_.get(); }
    pcre2_real_code_8* word_class() const { return word_.get(); }
    bool jit() const { return jit_; }

private:
    struct CodeFree {
        void operator()(pcre2_real_code_8* code) const;
    };
    std::shared_ptr<pcre2_real_code_8> code_;
    std::shared_ptr<pcre2_real_code_8> word_;  // one letter, number or "_"
    bool jit_ = false;
};

/// Runs a pattern; one per thread, never shared.
class Matcher {
public:
    explicit Matcher(const Pattern& pattern);
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    enum class Outcome { Match, NoMatch, Limit };
    struct Found {
        Outcome outcome;
        std::size_t begin = 0;  // byte offsets into the subject
        std::size_t end = 0;
    };
    /// The first match in the subject, which is a text of its own ("^" and "\b" see its first
    /// byte as the text's start). `Limit` when the match or depth limit stopped the engine.
    Found find(const char* subject, std::size_t size);

    /// Whether the scalar is a letter, a number or "_".
    bool is_word(char32_t scalar);

private:
    const Pattern& pattern_;
    pcre2_real_match_data_8* data_ = nullptr;
    pcre2_real_match_data_8* word_data_ = nullptr;
    pcre2_real_match_context_8* context_ = nullptr;
    pcre2_real_jit_stack_8* stack_ = nullptr;
};

}  // namespace search
