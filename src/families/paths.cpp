/*
 * Takes slash-separated paths apart and puts them together purely as text, and looks up a base
 * folder by name. dirname, basename and extname share helpers that trim trailing slashes or pick
 * the last component, while join leaves all cleaning of its raw concatenation to normalize. Links
 * are not consulted, so ".." drops the preceding name even where that name is a link on disk.
 */
#include "paths.hpp"

namespace families::paths {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string_view last_component(std::string_view path) {
    path = without_trailing_slashes(path);
    if (path == "/") return {};
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Uses the parts as a stack that ".." pops. "/a/./b/../c/" leaves a and c, giving "/a/c"; in
// "../a/../.." nothing can cancel a leading "..", so the result is "../..".
std::string normalize(std::string_view path) {
    const bool absolute = is_absolute(path);
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (absolute) continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        // A later part that starts with "/" does not restart the path: "a" and "/b" become "a//b",
        // which normalize turns into "a/b".
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return normalize(joined);
}

std::string dirname(std::string_view path) {
    path = without_trailing_slashes(path);
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // Trimmed a second time for doubled separators: "a//b" cut at its last slash leaves "a/",
    // which must become "a".
    std::string_view head = without_trailing_slashes(path.substr(0, slash));
    return head.empty() ? "/" : std::string(head);
}

std::string basename(std::string_view path, std::string_view suffix) {
    std::string_view name = last_component(path);
    if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) name.remove_suffix(suffix.size());
    return std::string(name);
}

std::string extname(std::string_view path) {
    std::string_view name = last_component(path);
    std::size_t dot = name.rfind('.');
    // The test for index 0 covers names like ".bashrc"; ".." has its last dot at index 1 and needs
    // its own test.
    if (dot == std::string_view::npos || dot == 0 || name == "..") return "";
    return std::string(name.substr(dot));
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::optional<std::string> base_folder(std::string_view name, const ScopeFolders& folders, const std::string& home) {
    struct Entry {
        std::string_view name;
        const std::string* folder;
    };
    const Entry entries[] = {
        {"appConfig", &folders.app_config}, {"appData", &folders.app_data},
        {"appLocalData", &folders.app_local_data}, {"appCache", &folders.app_cache},
        {"appLog", &folders.app_log}, {"resource", &folders.resource}, {"home", &home},
    };
    for (const Entry& entry : entries) {
        if (entry.name == name) return *entry.folder;
    }
    return std::nullopt;
}

}  // namespace families::paths
