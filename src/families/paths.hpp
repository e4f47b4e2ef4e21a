#pragma once
// The path family: string operations on POSIX paths, and the program's base folders. Nothing
// here touches the disk.

#include "scope.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace families::paths {

/// "." and empty components dropped, ".." resolved where a component precedes it (kept at the
/// start of a relative path, dropped at "/"), no trailing "/". The empty path gives ".".
std::string normalize(std::string_view path);

/// The non-empty parts joined with "/", then normalised; no parts give ".".
std::string join(const std::vector<std::string>& parts);

/// Everything before the last component: "/a/b" gives "/a", "/a" gives "/", "a" gives ".".
std::string dirname(std::string_view path);

/// The last component (trailing "/" ignored), without `suffix` when it ends with it and is longer.
std::string basename(std::string_view path, std::string_view suffix = {});

/// The last component's text from its last "." (".md"), or "" when it has none past its start.
std::string extname(std::string_view path);

bool is_absolute(std::string_view path);

/// The folder of a base-folder name: "appConfig", "appData", "appLocalData", "appCache",
/// "appLog", "resource" (the scope's variables) or "home"; none for another name.
std::optional<std::string> base_folder(std::string_view name, const ScopeFolders& folders, const std::string& home);

}  // namespace families::paths
