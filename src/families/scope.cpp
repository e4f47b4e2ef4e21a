/*
 * Decides which file paths and which addresses an operation may use. Allow and deny patterns are
 * compiled once, when an FsScope is built, into lists of path components with the folder variables
 * already filled in. A path to check is first normalised as text, then has its links resolved, and
 * both forms must pass the deny and allow lists before the textual form is handed back. Addresses
 * take a shorter way: a plain wildcard match of the whole string against a fixed list.
 */
#include "scope.hpp"

#include "app/answer.hpp"
#include "app/file_status.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <deque>
#include <stdexcept>

namespace families {

namespace {

// The kernel gives up after 40 links in one lookup; so do we.
constexpr int kMaxLinks = 40;

// Empty components vanish, but "." and ".." are kept for the caller to handle. The views point
// into `path`, so its text must outlive the result.
std::vector<std::string_view> components_of(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) out.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string join_absolute(const std::vector<std::string>& parts) {
    if (parts.empty()) return "/";
    std::string out;
    for (const std::string& part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

// The member pointer lets one constant table serve whichever ScopeFolders object is passed in.
struct Variable {
    std::string_view name;
    std::string ScopeFolders::*folder;
};

constexpr std::array<Variable, 6> kVariables{{
    {"APPCONFIG", &ScopeFolders::app_config},
    {"APPDATA", &ScopeFolders::app_data},
    {"APPLOCALDATA", &ScopeFolders::app_local_data},
    {"APPCACHE", &ScopeFolders::app_cache},
    {"APPLOG", &ScopeFolders::app_log},
    {"RESOURCE", &ScopeFolders::resource},
}};

/// Splits "$NAME/rest" into NAME and "/rest"; none for a pattern without a variable.
std::optional<std::pair<std::string_view, std::string_view>> split_variable(std::string_view pattern) {
    if (pattern.empty() || pattern.front() != '$') return std::nullopt;
    std::size_t slash = pattern.find('/');
    // The count leaves out the "$": in "$APPDATA/x" the slash is at 8, so 7 characters from index
    // 1 give "APPDATA".
    std::string_view name = pattern.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : pattern.substr(slash);
    return std::make_pair(name, rest);
}

// The closing "**" matches every absolute path, so while it stands the deny list alone settles
// what permits() answers with these lists.
const std::vector<std::string> kAllow = {
    "$APPCONFIG",      "$APPDATA",   "$APPLOCALDATA",      "$APPCACHE", "$APPLOG",
    "$APPCONFIG",      "$APPCONFIG/**", "$APPDATA",        "$APPDATA/**",
    "$APPLOCALDATA",   "$APPLOCALDATA/**", "$APPCACHE",    "$APPCACHE/**",
    "$APPLOG",         "$APPLOG/**", "**",
};

// The web view's profile (its data and its cache: the engine keeps databases in both while it
// runs), the system's own trees and the program's installation folder.
const std::vector<std::string> kDeny = {
    "$APPLOCALDATA/webkitgtk/**", "$APPCACHE/webkitgtk/**", "/usr/**",  "/etc/**",
    "/boot/**",                   "/proc/**",               "/sys/**",  "/dev/**",
    "$RESOURCE/**",
};

constexpr std::array<std::string_view, 4> kOpenerAddresses = {"mailto:*", "tel:*", "http://*", "https://*"};

}  // namespace

// The two-pointer match: on a mismatch, go back to the last "*" and let it take one more character.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, since a "*" in the text would otherwise consume
        // the pattern's "*" as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // With "a*bc" against "abbc", the "*" first takes nothing and "c" fails on the second
            // "b"; the retry lets it take one "b" and the rest fits. Earlier stars need no retry,
            // because their shortest match leaves the most text for later ones.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::optional<std::string> folder_of(std::string_view variable, const ScopeFolders& folders) {
    for (const Variable& v : kVariables) {
        if (v.name == variable) return folders.*(v.folder);
    }
    return std::nullopt;
}

std::optional<std::string> normalize_absolute(std::string_view path) {
    // A NUL would end the path early in the system calls, so the text checked here and the file
    // reached there could differ.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
    return app::absolute_normal_path(path, "/");
}

// Walks the path as a lookup would, moving components from `pending` to `resolved`. If /a/l links
// to "../b", then "/a/l/x" drops l, queues "..", "b", "x" and ends as "/b/x". Missing components
// are kept as spelled, so the path of a file yet to be created still gets an answer; none means
// too many links or a target that could not be read whole.
std::optional<std::string> resolve_links(const std::string& normalized) {
    std::vector<std::string> resolved;  // existing components, no links among them
    std::deque<std::string> pending;
    for (std::string_view part : components_of(normalized)) pending.emplace_back(part);
    bool exists = true;
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // `resolved` contains no links, so dropping its last entry gives the real parent; at
            // the root, ".." stays at the root.
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        resolved.push_back(part);
        if (!exists) continue;
        std::string candidate = join_absolute(resolved);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) {
            // Nothing further exists (or can be looked at, which the operation will find too).
            exists = false;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) continue;
        // Also ends link loops: the 40th link is still followed, the 41st gives none.
        if (++links > kMaxLinks) return std::nullopt;
        // The extra byte reveals truncation: for a size of 5 the buffer holds 6, and a readlink
        // result of 6 means the target may be longer. A reported size of 0 falls back to 255.
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size());
        if (n < 0) {
            exists = false;
            continue;
        }
        if (std::size_t(n) >= target.size()) {
            // The link grew since lstat; read it once more with room to spare.
            target.resize(4096);
            n = ::readlink(candidate.c_str(), target.data(), target.size());
            if (n < 0 || std::size_t(n) >= target.size()) return std::nullopt;
        }
        target.resize(std::size_t(n));
        // A relative target starts from the folder holding the link, so the link's own name goes;
        // an absolute one starts over from the root.
        resolved.pop_back();
        if (!target.empty() && target.front() == '/') resolved.clear();
        auto target_parts = components_of(target);
        // Pushed to the front in reverse, so the target's components come out in order and before
        // what was still pending.
        for (auto it = target_parts.rbegin(); it != target_parts.rend(); ++it) pending.emplace_front(*it);
    }
    return join_absolute(resolved);
}

// --- patterns --------------------------------------------------------------------------------

PathPattern::PathPattern(std::string_view pattern, const ScopeFolders& folders)
    : PathPattern(pattern, [&] {
          // A folder that cannot be normalised is passed on unchanged, so that the other
          // constructor can reject a relative or empty one.
          auto variable = split_variable(pattern);
          if (!variable) return std::string();
          auto folder = folder_of(variable->first, folders);
          if (!folder) throw std::invalid_argument("unknown folder variable in " + std::string(pattern));
          return normalize_absolute(*folder).value_or(*folder);
      }()) {}

PathPattern::PathPattern(std::string_view pattern, const std::string& folder) {
    if (auto variable = split_variable(pattern)) {
        if (folder.empty() || folder.front() != '/')
            throw std::invalid_argument("folder of " + std::string(pattern) + " is not absolute");
        // Folder components are always literal, so a "*" in a real folder name does not act as a
        // wildcard.
        for (std::string_view part : components_of(folder)) parts_.push_back({Part::Kind::Literal, std::string(part)});
        add_glob_components(variable->second);
        return;
    }
    if (pattern.empty() || (pattern.front() != '/' && !pattern.starts_with("**")))
        throw std::invalid_argument("scope pattern is not absolute: " + std::string(pattern));
    add_glob_components(pattern);
}

void PathPattern::add_glob_components(std::string_view text) {
    for (std::string_view part : components_of(text)) {
        // Only a whole "**" component spans folders; "a**" falls to the next branch and stays
        // within one component.
        if (part == "**") {
            parts_.push_back({Part::Kind::AnyComponents, {}});
        } else if (part.find('*') != std::string_view::npos) {
            parts_.push_back({Part::Kind::Glob, std::string(part)});
        } else {
            parts_.push_back({Part::Kind::Literal, std::string(part)});
        }
    }
}

namespace {

template <typename Part>
bool match_from(const std::vector<Part>& parts, std::size_t p, const std::vector<std::string_view>& path,
                std::size_t t, bool prefix_only) {
    if (prefix_only && t == path.size()) return true;  // whatever follows can still be matched below
    if (p == parts.size()) return t == path.size();
    const Part& part = parts[p];
    if (part.kind == Part::Kind::AnyComponents) {
        for (std::size_t k = t; k <= path.size(); ++k) {
            if (match_from(parts, p + 1, path, k, prefix_only)) return true;
        }
        return false;
    }
    if (t == path.size()) return false;
    // Components hold no "/", so a glob's "*" never runs across a separator.
    bool same = part.kind == Part::Kind::Literal ? part.text == path[t] : wildcard_match(part.text, path[t]);
    return same && match_from(parts, p + 1, path, t + 1, prefix_only);
}

}  // namespace

bool PathPattern::matches(std::string_view normalized) const {
    return match_from(parts_, 0, components_of(normalized), 0, false);
}

bool PathPattern::may_match_below(std::string_view normalized) const {
    return match_from(parts_, 0, components_of(normalized), 0, true);
}

// --- the scope -------------------------------------------------------------------------------

FsScope::FsScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                 const ScopeFolders& folders) {
    // A folder reached through a link (a home under /var/home, say) is listed in both forms, so a
    // path given in the physical form meets the same patterns as one given in the usual form.
    auto compile = [&folders](const std::vector<std::string>& patterns, std::vector<PathPattern>& out) {
        for (const std::string& pattern : patterns) {
            out.emplace_back(pattern, folders);
            auto variable = split_variable(pattern);
            if (!variable) continue;
            // The dereference relies on the PathPattern built just above, whose constructor throws
            // for an unknown variable.
            std::string folder = normalize_absolute(*folder_of(variable->first, folders)).value_or("");
            auto physical = resolve_links(folder);
            if (physical && *physical != folder) out.emplace_back(pattern, *physical);
        }
    };
    compile(allow, allow_);
    compile(deny, deny_);
}

FsScope FsScope::standard(const ScopeFolders& folders) { return FsScope(kAllow, kDeny, folders); }

bool FsScope::allowed(std::string_view normalized) const {
    for (const PathPattern& pattern : allow_) {
        if (pattern.matches(normalized)) return true;
    }
    return false;
}

bool FsScope::denied(std::string_view normalized) const {
    for (const PathPattern& pattern : deny_) {
        if (pattern.matches(normalized)) return true;
    }
    return false;
}

bool FsScope::holds_denied(std::string_view normalized) const {
    for (const PathPattern& pattern : deny_) {
        if (pattern.may_match_below(normalized)) return true;
    }
    return false;
}

std::string FsScope::checked(std::string_view path, bool whole_tree) const {
    auto refuse = [path] { return app::CommandError{forbidden_path_text(path)}; };
    auto lexical = normalize_absolute(path);
    if (!lexical) throw refuse();
    auto physical = resolve_links(*lexical);
    if (!physical) throw refuse();
    for (const std::string* form : {&*lexical, &*physical}) {
        if (!permits(*form)) throw refuse();
        if (whole_tree && holds_denied(*form)) throw refuse();
    }
    // The textual form is returned, so an operation on a link itself, such as remove_path, still
    // receives the link's name and not its target's.
    return *lexical;
}

// Deny wins over allow, and a path that neither list mentions is refused.
bool FsScope::permits(std::string_view normalized) const { return !denied(normalized) && allowed(normalized); }

std::string FsScope::check(std::string_view path) const { return checked(path, false); }

// Meant for work that reaches everything below the path, such as a recursive remove_path, where a
// permitted folder may contain a denied one.
std::string FsScope::check_tree(std::string_view path) const { return checked(path, true); }

std::string forbidden_path_text(std::string_view path) { return "forbidden path: " + std::string(path); }

bool opener_allows(std::string_view url) {
    for (std::string_view pattern : kOpenerAddresses) {
        if (wildcard_match(pattern, url)) return true;
    }
    return false;
}

std::string url_refusal_text(std::string_view url) { return "Not allowed to open url " + std::string(url); }

}  // namespace families
