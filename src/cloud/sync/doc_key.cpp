/*
 * Turns a document's relative path into a short SHA-256 key, hashes raw bytes, and locates or
 * creates the cache folder. The path is normalised before hashing, so spellings that differ only
 * in slash direction, outer white space or letter case share one key.
 */
#include "doc_key.hpp"

#include "../commands/session_store.hpp"
#include "unicode_text.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace cloud {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * SHA256_DIGEST_LENGTH);
    for (unsigned char b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xf]);
    }
    return out;
}

std::string doc_key_for(std::string_view rel_path) {
    std::string slashed(rel_path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // Changing any of these steps would move already stored documents to other keys. For example,
    // "Notes\A.md" and " notes/a.md " both hash "notes/a.md".
    return sha256_hex(unicode_lower(trim_unicode_space(slashed))).substr(0, 32);
}

std::optional<std::string> cloud_cache_path() {
    auto base = resolve_local_data_dir();
    if (!base) return std::nullopt;
    return (std::filesystem::path(*base) / "cloud-docs").string();
}

CacheDirOutcome cloud_cache_dir() {
    auto path = cloud_cache_path();
    if (!path) return {{}, "获取缓存目录失败：unknown path"};
    const std::filesystem::path folder = *path;
    std::error_code ec;
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is not a failure.
    std::filesystem::create_directories(folder, ec);
    if (ec) return {{}, "创建云文档缓存目录失败：" + ec.message()};
    return {folder.string(), {}};
}

}  // namespace cloud
