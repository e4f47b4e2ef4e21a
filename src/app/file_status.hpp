#pragma once
// File status for the change watcher, and the file named on a command line.

#include "answer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// Status of one path, as the change watcher polls it.
struct FileStat {
    std::string path;  // exactly as given
    std::uint64_t mtime_ms = 0;
    std::uint64_t size = 0;
    bool exists = false;
};

/// Status of each path in order, following links. A path that cannot be queried answers
/// {path, 0, 0, false}; a time before 1970 answers 0.
std::vector<FileStat> stat_files(const std::vector<std::string>& paths);

json to_json(const FileStat& stat);

/// The text without its leading and trailing double quotes; quotes inside stay.
std::string trim_quotes(std::string_view text);

/// `path` made absolute against `cwd` (when relative) and lexically normalised: no ".", no "..",
/// no repeated or trailing "/".
std::string absolute_normal_path(std::string_view path, std::string_view cwd);

/// Whether `path` names the running program's own executable, compared component by component.
bool is_current_exe(std::string_view path, std::string_view cwd);

/// The first argument after the program path that names an existing regular file (not an option,
/// not the program itself), as an absolute normalised path resolved against `cwd`.
std::optional<std::string> first_file_argument(const std::vector<std::string>& args,
                                               std::string_view cwd);

}  // namespace app
