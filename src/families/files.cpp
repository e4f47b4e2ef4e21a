#include "files.hpp"

#include "scope.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <system_error>

namespace families {

namespace {

using app::json;

[[noreturn]] void fail(std::string_view what, const std::string& path, int error) {
    throw app::CommandError{"failed to " + std::string(what) + " " + path + ": " + os_error(error)};
}

std::int64_t millis(const timespec& t) { return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

/// Closes the descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    /// Closes now and reports close's own error, which a flush to a network disk may surface.
    int close_now() {
        int rc = ::close(std::exchange(fd, -1));
        return rc == 0 ? 0 : errno;
    }
};

/// 0 or the errno of the first failed write.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= std::size_t(n);
    }
    return 0;
}

std::string random_suffix() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t value = engine();
    std::string out;
    for (int i = 0; i < 10; ++i, value >>= 4) out += kHex[value & 15];
    return out;
}

struct Split {
    std::string folder;
    std::string name;
};

Split split_path(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

/// Writes what `fill` puts into a fresh file beside the target, then renames it over the target.
/// `mode` is the new file's mode; none keeps an existing target's mode and lets the umask decide
/// for a new one.
void replace_atomically(const std::string& path, std::optional<mode_t> mode,
                        const std::function<void(int fd)>& fill) {
    // Through a link to the file it names, so the link itself stays a link.
    const std::string target = resolve_links(path).value_or(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail("write", path, EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        throw app::CommandError{"failed to write " + path + ": not a regular file"};
    }

    const Split parts = split_path(target);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // A leading dot keeps the file out of the interface's folder tree while it exists.
        temp = parts.folder + (parts.folder == "/" ? "" : "/") + "." + parts.name.substr(0, 200) + "." +
               random_suffix() + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) fail("write", path, errno);
    }
    if (fd < 0) fail("write", path, EEXIST);

    Fd file(fd);
    try {
        if (mode) {
            if (::fchmod(fd, *mode) != 0) fail("write", path, errno);
        } else if (exists) {
            if (::fchmod(fd, existing.st_mode & 07777) != 0) fail("write", path, errno);
            // Keeping the owner needs privilege; without it the file is ours, as any new file.
            if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
                (void)::fchown(fd, existing.st_uid, existing.st_gid);
        }
        fill(fd);
        if (::fsync(fd) != 0) fail("write", path, errno);
        if (int error = file.close_now()) fail("write", path, error);
        if (::rename(temp.c_str(), target.c_str()) != 0) fail("write", path, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // The rename itself lasts across a power loss only once the folder is flushed; the content
    // is already safe, so a failure here is not the write's failure.
    int dir = ::open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

/// The name with every byte outside printable ASCII written as \xNN, for a log line.
std::string escaped_name(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool decode_continuation(std::string_view text, std::size_t& i, int count, std::uint32_t& cp) {
    for (int k = 0; k < count; ++k) {
        if (++i >= text.size()) return false;
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte & 0x3F);
    }
    return true;
}

}  // namespace

std::string os_error(int error) {
    return std::generic_category().message(error) + " (os error " + std::to_string(error) + ")";
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) continue;
        std::uint32_t cp;
        int count;
        std::uint32_t least;
        if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F, count = 1, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F, count = 2, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07, count = 3, least = 0x10000;
        } else {
            return false;
        }
        if (!decode_continuation(text, i, count, cp)) return false;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    return true;
}

int open_regular_file(const std::string& path, std::string_view what) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.fd < 0) fail("read", path, errno);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) fail("read", path, errno);
    if (S_ISDIR(st.st_mode)) fail(what, path, EISDIR);
    if (!S_ISREG(st.st_mode)) {
        throw app::CommandError{"failed to " + std::string(what) + " " + path + ": not a regular file"};
    }
    // Back to blocking reads: a regular file never waits, and the flag would only confuse a
    // file system that honours it.
    int flags = ::fcntl(file.fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::exchange(file.fd, -1);
}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

json file_info(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) fail("stat", path, errno);
    struct stat st = link;
    if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &st) != 0) fail("stat", path, errno);
    return json{{"isFile", S_ISREG(st.st_mode)},
                {"isDirectory", S_ISDIR(st.st_mode)},
                {"isSymlink", S_ISLNK(link.st_mode)},
                {"size", std::uint64_t(st.st_size)},
                {"mtime", millis(st.st_mtim)},
                {"atime", millis(st.st_atim)},
                {"mode", std::uint32_t(st.st_mode)},
                // Which file this is: two paths naming one file (a hard link, or letter case on a
                // case-folding file system) must not be taken for two files.
                {"dev", std::uint64_t(st.st_dev)},
                {"ino", std::uint64_t(st.st_ino)}};
}

json read_dir(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) fail("read the folder", path, errno);
    struct Entry {
        std::string name;
        bool is_dir, is_file, is_link;
    };
    std::vector<Entry> entries;
    const int dfd = ::dirfd(dir);
    errno = 0;
    while (dirent* item = ::readdir(dir)) {
        std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        if (!is_valid_utf8(name)) {
            // The page only knows names as Unicode text: any stand-in for the bad bytes could be
            // another file's real name, and a read or save aimed at one would reach the other.
            std::fprintf(stderr, "[fs] 列出文件夹时略过名称不是有效 UTF-8 的条目：%s/%s\n", path.c_str(),
                         escaped_name(name).c_str());
            errno = 0;
            continue;
        }
        struct stat st {};
        bool is_link = false, known = ::fstatat(dfd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (known && S_ISLNK(st.st_mode)) {
            is_link = true;
            known = ::fstatat(dfd, item->d_name, &st, 0) == 0;  // a dangling link is neither kind
        }
        entries.push_back({std::string(name), known && S_ISDIR(st.st_mode), known && S_ISREG(st.st_mode), is_link});
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error) fail("read the folder", path, error);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    json out = json::array();
    for (const Entry& e : entries) {
        out.push_back({{"name", e.name}, {"isDirectory", e.is_dir}, {"isFile", e.is_file}, {"isSymlink", e.is_link}});
    }
    return out;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    Fd file(open_regular_file(path, "read"));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) fail("read", path, errno);
    std::vector<std::uint8_t> bytes;
    // The size is a hint only: files under /proc say 0, and a file may grow while it is read.
    bytes.reserve(std::size_t(st.st_size > 0 ? st.st_size : 0));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", path, errno);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

std::string read_text_file(const std::string& path) {
    std::vector<std::uint8_t> bytes = read_file(path);
    std::string text(bytes.begin(), bytes.end());
    if (!is_valid_utf8(text)) throw app::CommandError{"failed to read " + path + ": the file is not valid UTF-8"};
    return text;
}

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    replace_atomically(path, std::nullopt, [&](int fd) {
        if (int error = write_all(fd, bytes.data(), bytes.size())) fail("write", path, error);
    });
}

void create_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    // O_EXCL decides in one step, so two writers of one name never both succeed.
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.fd < 0) fail("create", path, errno);
    int error = write_all(file.fd, bytes.data(), bytes.size());
    if (!error && ::fsync(file.fd) != 0) error = errno;
    if (!error) error = file.close_now();
    if (error) {
        ::unlink(path.c_str());
        fail("create", path, error);
    }
}

void make_dir(const std::string& path, bool recursive) {
    if (!recursive) {
        if (::mkdir(path.c_str(), 0777) != 0) fail("create the folder", path, errno);
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) fail("create the folder", path, ec.value());
}

void remove_path(const std::string& path, bool recursive) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) fail("remove", path, errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) fail("remove", path, errno);
        return;
    }
    if (!recursive) {
        if (::rmdir(path.c_str()) != 0) fail("remove", path, errno);
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(path, ec);  // removes links inside, never what they name
    if (ec) fail("remove", path, ec.value());
}

void rename_path(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw app::CommandError{"failed to rename " + from + " to " + to + ": " + os_error(errno)};
    }
}

void copy_file(const std::string& from, const std::string& to) {
    Fd source(open_regular_file(from, "copy"));
    struct stat st {};
    if (::fstat(source.fd, &st) != 0) fail("read", from, errno);
    replace_atomically(to, mode_t(st.st_mode & 07777), [&](int fd) {
        std::uint8_t buffer[65536];
        for (;;) {
            ssize_t n = ::read(source.fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail("read", from, errno);
            }
            if (n == 0) break;
            if (int error = write_all(fd, buffer, std::size_t(n))) fail("write", to, error);
        }
    });
}

}  // namespace families
