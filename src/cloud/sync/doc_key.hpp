#pragma once
// Document keys, content hashes and the local cache of cloud documents.

#include "../commands/cloud_error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace cloud {

/// The key a document is stored under: backslashes become "/", Unicode white space is trimmed
/// from both ends, the text is lower-cased by Unicode's full mapping, and the first 32 hex digits
/// of the SHA-256 of that are the key. Nothing else is rewritten ("//", "./", a leading "/").
std::string doc_key_for(std::string_view rel_path);

/// 64 lowercase hex digits of the SHA-256 of the bytes, exactly as given.
std::string sha256_hex(std::string_view bytes);

/// The text's hash as the store keeps it: `sha256_hex` of its UTF-8 bytes, unnormalised.
inline std::string content_sha(std::string_view content) { return sha256_hex(content); }

/// The per-user local data folder joined with "cloud-docs", created with its parents. Fails with
/// "获取缓存目录失败：unknown path" when there is no data folder, or "创建云文档缓存目录失败："
/// and the system's text when it cannot be created.
/// The cache folder's path, without creating it; none when there is no data folder.
std::optional<std::string> cloud_cache_path();
struct CacheDirOutcome {
    std::string path;
    std::string error;  // empty on success
};
CacheDirOutcome cloud_cache_dir();

}  // namespace cloud
