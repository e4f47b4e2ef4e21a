/*
 * Downloads one document and puts the images it refers to on disk. The destination is checked
 * before any request, then the document is fetched and decoded, a base folder is chosen, and each
 * reference is resolved to a path below that base. Folders are walked by descriptor from the
 * opened base rather than by full path, so a link swapped in below it is not followed. Helpers
 * report system failures through errno, which place_one reads to tell "missing" from "something
 * else is there". Image failures never fail the document.
 */
#include "doc_download.hpp"

#include "../commands/http_client.hpp"
#include "../commands/session_store.hpp"
#include "../commands/token_service.hpp"
#include "clean_name.hpp"
#include "doc_endpoints.hpp"
#include "doc_key.hpp"
#include "local_images.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace cloud {

namespace {

/// Path components split on "/", without empty and "." ones.
std::vector<std::string> components(std::string_view path) {
    // "/a//b/./c" gives a, b, c. A ".." is kept for the callers to judge, and the leading "/" is
    // lost, so callers that care whether a path is absolute must test that themselves.
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        auto piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".") out.emplace_back(piece);
        start = end + 1;
    }
    return out;
}

// Joins the half-open range [from, to) without a leading "/"; an empty range gives an empty
// string.
std::string join(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (!out.empty()) out.push_back('/');
        out += parts[i];
    }
    return out;
}

/// A file descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    // The source is left at -1, so each descriptor has one owner and is closed once.
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (fd >= 0) close(fd);
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    explicit operator bool() const { return fd >= 0; }
};

/// The folder `parts[0..n)` below `base`, each step opened without following links; created
/// when `create` is set. Sets errno and answers a closed Fd on failure.
Fd open_folder(const Fd& base, const std::vector<std::string>& parts, std::size_t n, bool create) {
    // Works on a duplicate, so the caller's base stays open for the next image; with n = 0 the
    // result is simply that duplicate.
    Fd current(dup(base.fd));
    for (std::size_t i = 0; i < n && current; ++i) {
        // O_NOFOLLOW guards only the last component of a path, so opening one name at a time is
        // what applies it to every level.
        int next = openat(current.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is accepted because another process may create the folder between the two
            // calls; the open that follows still refuses a link or a file.
            if (mkdirat(current.fd, parts[i].c_str(), 0755) != 0 && errno != EEXIST) return Fd();
            next = openat(current.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        current = Fd(next);
    }
    return current;
}

// An empty file gives an empty string, while a read error gives nullopt and drops what was read so
// far.
std::optional<std::string> read_all(int fd) {
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from the count already
        // written.
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

/// Creates `name` in the folder with the bytes, never replacing anything there: the bytes go
/// to a temporary file first, which is then linked in under the name only if it is still free.
bool create_new_file(int folder, const std::string& name, const std::string& bytes) {
    unsigned char random[6];
    if (RAND_bytes(random, sizeof random) != 1) return false;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2], random[3],
                  random[4], random[5]);
    // Cutting the name to 64 bytes keeps the temporary name short: 1 + 64 + 1 + 12 + 5 = 83 bytes
    // at most, even for a 255-byte name.
    const std::string temp = "." + name.substr(0, 64) + "." + suffix + ".part";
    Fd out(openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) return false;
    // The bytes are flushed before the final name appears, so that name does not show up ahead of
    // its content.
    bool ok = write_all(out.fd, bytes) && fsync(out.fd) == 0;
    // close runs even after a failed write because it stands left of the &&; the exchange keeps
    // the destructor from closing the descriptor again.
    ok = close(std::exchange(out.fd, -1)) == 0 && ok;
    if (ok) {
        // Fails when the name was taken in the meantime, where a plain rename would replace the
        // file.
        ok = renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0;
        if (!ok && (errno == EINVAL || errno == ENOSYS)) {  // a file system without it: link, which never replaces
            ok = linkat(folder, temp.c_str(), folder, name.c_str(), 0) == 0;
            // A link leaves the temporary name in place beside the new one, so it is removed
            // whether or not linking worked.
            unlinkat(folder, temp.c_str(), 0);
            return ok;
        }
    }
    if (!ok) unlinkat(folder, temp.c_str(), 0);
    return ok;
}

/// Downloads the image and writes it as a new file `name` in the folder `parts[0..n)`.
Status download_asset(const CloudSettings& settings, const std::string& token, const std::string& sha256,
                      const Fd& base, const std::vector<std::string>& parts, std::size_t n, const std::string& name) {
    auto client = build_http_client(settings, kImageBytes);
    if (!client) return client.error();
    // The URL is dereferenced unchecked: sha256 must already have passed is_sha256_hex, which
    // image_target ensures for place_one.
    auto response = client->send(authorised("GET", *asset_content_url(settings.api_base, sha256), token));
    if (!response) return response.error();
    if (response->status < 200 || response->status > 299) return CloudError::http(response->status, "资产下载失败");
    auto bytes = response->text();
    if (!bytes) return bytes.error();
    // Checked before any folder is created, so a wrong body leaves no trace on disk.
    if (sha256_hex(*bytes) != sha256) return CloudError::network("资产内容与其哈希不符");
    Fd folder = open_folder(base, parts, n, true);
    if (!folder) return CloudError::network("创建目录失败：" + std::system_category().message(errno));
    if (!create_new_file(folder.fd, name, *bytes)) {
        return CloudError::network("写盘失败：" + std::system_category().message(errno));
    }
    return done();
}

// Decides what one reference needs: a missing file is downloaded, a regular file with the expected
// hash is left, and one with other bytes gets the cloud's version beside it. Anything unreadable
// or not a regular file is left alone, and download failures are discarded.
void place_one(const CloudSettings& settings, const std::string& token, const Fd& base, std::string_view doc_path,
               const DocAssetRef& ref) {
    auto target = image_target(doc_path, ref);
    if (!target) return;
    const std::size_t folder_depth = target->size() - 1;
    const std::string& name = target->back();

    // Looks without creating; missing folders are made by download_asset, after the bytes have
    // been verified.
    Fd folder = open_folder(base, *target, folder_depth, false);
    if (!folder) {
        if (errno == ENOENT) (void)download_asset(settings, token, ref.sha256, base, *target, folder_depth, name);
        return;  // a link or a file where a folder belongs: left alone
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO. A symbolic link fails with an errno other
    // than ENOENT and so is not treated as missing.
    Fd file(openat(folder.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT) (void)download_asset(settings, token, ref.sha256, base, *target, folder_depth, name);
        return;
    }
    struct stat info{};
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    auto local = read_all(file.fd);
    if (!local || sha256_hex(*local) == ref.sha256) return;

    const std::string copy = cloud_copy_name(name, unix_now_secs());
    struct stat existing{};
    // Goes on only when the copy's name is certainly free. The name is exact to the minute, so a
    // second run within that minute downloads nothing more.
    if (fstatat(folder.fd, copy.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return;
    (void)download_asset(settings, token, ref.sha256, base, *target, folder_depth, copy);
}

}  // namespace

// With workspace "/w", "/w/notes/a.md" gives base "/w" and path "notes/a.md"; "/x/a.md" lies
// outside and gives base "/x" and path "a.md".
std::optional<ImagePlacement> image_placement(const std::string& dest_path, const std::optional<std::string>& workspace_root) {
    if (workspace_root) {
        const auto root = components(*workspace_root), dest = components(dest_path);
        // components drops the leading "/", so without this test "w/a.md" would count as inside
        // "/w".
        const bool same_kind = workspace_root->starts_with('/') == dest_path.starts_with('/');
        // The size comparison must come first, since std::equal would otherwise read past the end
        // of a shorter dest.
        if (same_kind && root.size() <= dest.size() && std::equal(root.begin(), root.end(), dest.begin())) {
            if (root.size() == dest.size()) return std::nullopt;
            return ImagePlacement{*workspace_root, join(dest, root.size(), dest.size())};
        }
    }
    const auto slash = dest_path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string name = dest_path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return ImagePlacement{slash == 0 ? "/" : dest_path.substr(0, slash), name};
}

// Resolves the link by text alone, without touching the disk. For "notes/a.md", "../img/p.png"
// becomes img, p.png, while "../../p.png" climbs above the base and is skipped.
std::optional<std::vector<std::string>> image_target(std::string_view doc_path, const DocAssetRef& ref) {
    const std::string& link = ref.ref_path;
    if (link.empty() || link.front() == '/' || link.front() == '\\') return std::nullopt;
    // Refuses drive-style paths such as "C:p.png", which do not start with a slash.
    if (link.size() > 1 && link[1] == ':') return std::nullopt;
    if (!is_sha256_hex(ref.sha256)) return std::nullopt;
    auto folder = components(doc_path);
    if (!folder.empty()) folder.pop_back();  // the document's own name
    std::vector<std::string> parts;
    for (const auto& piece : folder) parts.push_back(piece);
    for (const auto& piece : components(link)) {
        if (piece == "..") {
            if (parts.empty()) return std::nullopt;  // above the base
            parts.pop_back();
        } else {
            parts.push_back(piece);
        }
    }
    // Needed besides the clean-name test below, because a ".." in the link can pop a ".." of the
    // document's folder. "../a.md" with "../p.png" would otherwise end as plain p.png.
    for (const auto& piece : folder) {
        if (piece == "..") return std::nullopt;
    }
    if (parts.empty() || !has_image_extension(parts.back())) return std::nullopt;
    for (const auto& piece : parts) {
        if (!is_clean_name(piece)) return std::nullopt;  // "x.md\0.png" would be opened as "x.md"
    }
    return parts;
}

Status check_destination(const std::string& dest_path, const std::optional<std::string>& workspace_root,
                         const std::string& cache_folder) {
    const CloudError refused = CloudError::network(kUnplaceableDocument);
    if (!dest_path.starts_with('/')) return refused;
    const auto dest = components(dest_path);
    if (dest.empty()) return refused;
    for (const auto& piece : dest) {
        if (!is_clean_name(piece)) return refused;
    }
    const auto cache = components(cache_folder);
    // Strictly longer, so the cache folder itself does not count as lying inside the cache.
    const bool in_cache = dest.size() > cache.size() && std::equal(cache.begin(), cache.end(), dest.begin());
    if (workspace_root && components(*workspace_root) == cache && workspace_root->starts_with('/') && !in_cache) {
        return refused;
    }
    if (!in_cache) return done();
    // The program's own copies: no folder below the cache and not the file itself may be a link.
    std::string at = "/" + join(cache, 0, cache.size());
    // Starts at the first name below the cache, so links in the path leading to the cache folder
    // are not examined.
    for (std::size_t i = cache.size(); i < dest.size(); ++i) {
        at += "/" + dest[i];
        struct stat info{};
        if (lstat(at.c_str(), &info) != 0) {
            // Nothing can exist below a missing entry, so the rest of the path needs no look;
            // other errors refuse the destination.
            if (errno == ENOENT) return done();
            return refused;
        }
        const bool last = i + 1 == dest.size();
        // lstat describes the link itself, so a symbolic link is neither a directory nor a regular
        // file and fails either test.
        if (last ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) return refused;
    }
    return done();
}

std::string cloud_copy_name(const std::string& name, std::int64_t unix_secs) {
    // Times before 1970 are clamped to 0, which keeps the divisions below free of negative
    // operands. For 0, local is 28800, giving day 0 and 08-00.
    const std::int64_t local = std::max<std::int64_t>(unix_secs, 0) + 8 * 3600;
    // Days since 1970-01-01 to a Gregorian date (H. Hinnant's civil_from_days).
    const std::int64_t days = local / 86400, secs = local % 86400;
    // Counts days from 0000-03-01, in 400-year eras of 146097 days. Day 0 gives z = 719468, era 4
    // and doe 135080.
    const std::int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Years start in March here, putting the leap day last. Day 0 goes on to yoe 369, doy 306 and
    // mp 10, hence day 1 and month 1.
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year: 369 + 1600 + 1 = 1970.
    const std::int64_t year = yoe + era * 400 + (month <= 2);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04lld-%02lld-%02lld %02lld-%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(secs / 3600),
                  static_cast<long long>(secs % 3600 / 60));
    const auto dot = name.rfind('.');
    // A leading dot starts no extension, so ".png" is all stem; "a.tar.gz" splits into "a.tar" and
    // ".gz".
    const bool has_ext = dot != std::string::npos && dot != 0;
    const std::string stem = has_ext ? name.substr(0, dot) : name;
    const std::string ext = has_ext ? name.substr(dot) : "";
    return stem + " (云端 " + stamp + ")" + ext;
}

void fetch_document_assets(const std::string& data_folder, const ImagePlacement& placement,
                           const std::vector<DocAssetRef>& refs, const CloudSettings& settings) {
    if (refs.empty()) return;
    auto token = valid_access_token(data_folder, settings);
    if (!token) return;
    // Opened without O_NOFOLLOW: the base itself may be a link, and only what lies below it is
    // guarded.
    Fd base(open(placement.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base && errno == ENOENT) {
        std::error_code ec;
        // The error code overload does not throw; whether the folder is usable is settled by
        // opening it again.
        std::filesystem::create_directories(placement.base, ec);
        base = Fd(open(placement.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!base) return;
    for (const auto& ref : refs) place_one(settings, *token, base, placement.doc_path, ref);
}

Result<CloudDocBody> download_document(const std::string& data_folder, const std::string& doc_key,
                                       const std::optional<std::string>& dest_path,
                                       const std::optional<std::string>& workspace_root, const CloudSettings& settings) {
    if (dest_path) {
        // The cache path is required for any destination, since check_destination must know
        // whether the path lies inside it.
        auto cache = cloud_cache_path();
        if (!cache) return CloudError::network(kUnplaceableDocument);
        if (auto placeable = check_destination(*dest_path, workspace_root, *cache); !placeable) return placeable.error();
    }
    auto token = valid_access_token(data_folder, settings);
    if (!token) return token.error();
    auto client = build_http_client(settings, kDocumentAnswerBytes);
    if (!client) return client.error();
    auto url = doc_url(settings.api_base, doc_key);
    if (!url) return url.error();
    auto response = send_checked(*client, authorised("GET", *url, *token));
    if (!response) return response.error();
    auto body = decode_body(*response, read_cloud_doc_body);
    if (!body) return body.error();
    if (dest_path) {
        // Runs once the document is decoded and reports nothing back, so missing images still
        // leave a successful result.
        if (auto placement = image_placement(*dest_path, workspace_root)) {
            fetch_document_assets(data_folder, *placement, body->assets, settings);
        }
    }
    return std::move(*body);
}

}  // namespace cloud
