/*
 * Reports the status of paths for polling, and picks the file to open from a command line. The
 * second is a chain of filters: each argument loses its outer quotes, options and the program
 * itself are dropped, and the rest is made absolute and must be a regular file with a UTF-8 path.
 * Nothing is kept between calls.
 */
#include "file_status.hpp"

#include "families/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace app {

namespace fs = std::filesystem;

std::vector<FileStat> stat_files(const std::vector<std::string>& paths) {
    std::vector<FileStat> out;
    out.reserve(paths.size());
    for (const auto& path : paths) {
        // Only the path is set; the other fields keep their defaults, which are the answer when
        // stat fails.
        FileStat entry{path};
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            entry.exists = true;
            // The system's size is signed; a negative one would turn into a huge unsigned number.
            entry.size = st.st_size < 0 ? 0 : std::uint64_t(st.st_size);
            // Seconds and nanoseconds are joined into whole milliseconds: 1700000000 s and
            // 123456789 ns give 1700000000123.
            if (st.st_mtim.tv_sec >= 0) {
                entry.mtime_ms = std::uint64_t(st.st_mtim.tv_sec) * 1000u +
                                 std::uint64_t(st.st_mtim.tv_nsec) / 1000000u;
            }
        }
        out.push_back(std::move(entry));
    }
    return out;
}

json to_json(const FileStat& stat) {
    json j = json::object();
    j["path"] = stat.path;
    j["mtime_ms"] = stat.mtime_ms;
    j["size"] = stat.size;
    j["exists"] = stat.exists;
    return j;
}

std::string trim_quotes(std::string_view text) {
    std::size_t begin = text.find_first_not_of('"');
    // Text that is empty or all quotes has nothing to keep, and `begin` could not be used below.
    if (begin == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of('"');
    return std::string(text.substr(begin, end - begin + 1));
}

std::string absolute_normal_path(std::string_view path, std::string_view cwd) {
    fs::path p(path);
    if (p.is_relative()) p = fs::path(cwd) / p;
    // Works on the text alone, without following links: "../n.md" against "/home/u" gives
    // "/home/n.md". Normalising keeps a trailing slash, so the loop below strips it but leaves "/"
    // itself.
    std::string normal = p.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

namespace {

std::optional<std::string> own_executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe.string();
}

// Follows links, so a link to a regular file counts; folders and pipes do not.
bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool is_current_exe(std::string_view path, std::string_view cwd) {
    auto exe = own_executable();
    if (!exe) return false;
    // Both sides are normalised, so "./app" started in "/opt/x" matches "/opt/x/app".
    return absolute_normal_path(path, cwd) == absolute_normal_path(*exe, "/");
}

std::optional<std::string> first_file_argument(const std::vector<std::string>& args,
                                               std::string_view cwd) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string candidate = trim_quotes(args[i]);
        // The empty test must come first, because front() needs at least one character.
        if (candidate.empty() || candidate.front() == '-') continue;
        if (is_current_exe(candidate, cwd)) continue;
        std::string absolute = absolute_normal_path(candidate, cwd);
        if (!is_regular_file(absolute)) continue;
        // The page knows paths only as Unicode text; a stand-in for the bad bytes could name
        // another file.
        if (!families::is_valid_utf8(absolute)) {
            std::fprintf(stderr, "[app] 略过路径不是有效 UTF-8 的文件参数\n");
            continue;
        }
        return absolute;
    }
    return std::nullopt;
}

}  // namespace app
