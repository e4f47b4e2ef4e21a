#pragma once
// Which paths the file-system family may touch, and which addresses the opener may open.
//
// Patterns are matched component by component: "**" stands for any number of whole components
// (none included), "*" for any run of characters inside one component, every other character for
// itself. Comparison is exact (case-sensitive) and "/" is the only separator. A pattern may begin
// with a folder variable ($APPCONFIG, $APPDATA, $APPLOCALDATA, $APPCACHE, $APPLOG, $RESOURCE),
// whose folder is taken literally even when its name holds a "*".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace families {

/// The program's own folders that scope patterns may begin with.
struct ScopeFolders {
    std::string app_config;      // $APPCONFIG
    std::string app_data;        // $APPDATA
    std::string app_local_data;  // $APPLOCALDATA
    std::string app_cache;       // $APPCACHE
    std::string app_log;         // $APPLOG
    std::string resource;        // $RESOURCE: the folder of the program file
};

/// The folder a variable name (without "$") stands for, or none for an unknown name.
std::optional<std::string> folder_of(std::string_view variable, const ScopeFolders& folders);

/// The lexical form of an absolute path: "." and empty components dropped, ".." taking away the
/// component before it (never above "/"). None when the path is not absolute or holds a NUL byte.
std::optional<std::string> normalize_absolute(std::string_view path);

/// The physical form of a normalised path: every symbolic link in the part that exists is
/// followed (a dangling link too, to the place it names); the part that does not exist is
/// appended unchanged. None when the links loop.
std::optional<std::string> resolve_links(const std::string& normalized);

/// One compiled path pattern.
class PathPattern {
public:
    /// Throws std::invalid_argument for an unknown folder variable or a pattern that is neither
    /// absolute nor begins with "**" or a variable: the tables are fixed, so that is a bug.
    PathPattern(std::string_view pattern, const ScopeFolders& folders);
    /// The same pattern with its variable's folder replaced by `folder`.
    PathPattern(std::string_view pattern, const std::string& folder);

    bool matches(std::string_view normalized) const;
    /// Whether some path below `normalized` (or the path itself) can match: used to keep a whole
    /// tree that holds a denied folder from being removed or moved away.
    bool may_match_below(std::string_view normalized) const;

private:
    struct Part {
        enum class Kind { Literal, Glob, AnyComponents } kind;
        std::string text;
    };
    void add_glob_components(std::string_view text);

    std::vector<Part> parts_;
};

/// The allow and deny lists of the file-system family. Deny wins over allow.
class FsScope {
public:
    FsScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
            const ScopeFolders& folders);

    /// The program's own lists over `folders`.
    static FsScope standard(const ScopeFolders& folders);

    /// The normalised path to operate on when `path` is permitted; throws app::CommandError
    /// "forbidden path: <path>" otherwise. A path must be absolute; its lexical form and its
    /// physical form (links followed) must both be allowed and neither may be denied, so neither
    /// ".." nor a symbolic link reaches a denied folder.
    std::string check(std::string_view path) const;

    /// Like `check`, and also refuses a path that holds a denied folder somewhere below it.
    std::string check_tree(std::string_view path) const;

    /// Whether the lists permit this one form of a path, which must be normalised: no file-system
    /// access, so a walk that already knows each entry's physical form checks it cheaply.
    bool permits(std::string_view normalized) const;

private:
    bool allowed(std::string_view normalized) const;
    bool denied(std::string_view normalized) const;
    bool holds_denied(std::string_view normalized) const;
    std::string checked(std::string_view path, bool whole_tree) const;

    std::vector<PathPattern> allow_;
    std::vector<PathPattern> deny_;
};

/// The text that refuses a path.
std::string forbidden_path_text(std::string_view path);

/// Whether the opener may open `url`: it must match one of "mailto:*", "tel:*", "http://*",
/// "https://*" (where "*" matches any run of characters, "/" included).
bool opener_allows(std::string_view url);

/// The text that refuses an address.
std::string url_refusal_text(std::string_view url);

/// Matches `text` against a pattern whose "*" matches any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace families
