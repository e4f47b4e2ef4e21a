#pragma once
// The addresses of the cloud document service under `api_base`, and the one authorised request
// shape they share. A document key goes into the path as one encoded segment (a key that would still
// move the address, "", "." or "..", is refused); an image hash is
// used only when it is 64 lowercase hexadecimal digits, the only form the store names images by.

#include "../commands/cloud_error.hpp"
#include "../commands/http_client.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace cloud {

std::string docs_url(std::string_view api_base);                             // /v1/docs
Result<std::string> doc_url(std::string_view api_base, std::string_view doc_key);  // /v1/docs/{key}
std::string quota_url(std::string_view api_base);                            // /v1/quota
std::string assets_url(std::string_view api_base);                           // /v1/assets
/// /v1/assets/{sha256}/content, or none when `sha256` is not of its form.
std::optional<std::string> asset_content_url(std::string_view api_base, std::string_view sha256);

/// 64 characters of 0-9 and a-f.
bool is_sha256_hex(std::string_view text);

/// A request with the bearer token.
HttpRequest authorised(std::string method, std::string url, const std::string& token);

}  // namespace cloud
