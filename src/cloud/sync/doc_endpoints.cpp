/*
 * Builds the document service's URLs and its bearer-authorised requests. Caller-supplied parts are
 * checked or encoded before they enter a path, and a part that does not qualify yields no URL, so
 * callers must test the result before sending.
 */
#include "doc_endpoints.hpp"

#include "../commands/url_encoding.hpp"

namespace cloud {

std::string docs_url(std::string_view api_base) { return std::string(api_base) + "/v1/docs"; }

Result<std::string> doc_url(std::string_view api_base, std::string_view doc_key) {
    auto segment = path_segment(doc_key);
    if (!segment) return CloudError::network("无效的文档键：" + std::string(doc_key));
    return docs_url(api_base) + "/" + *segment;
}

std::string quota_url(std::string_view api_base) { return std::string(api_base) + "/v1/quota"; }

std::string assets_url(std::string_view api_base) { return std::string(api_base) + "/v1/assets"; }

// A hash that passes the check holds only hex digits and needs no encoding in the path.
std::optional<std::string> asset_content_url(std::string_view api_base, std::string_view sha256) {
    if (!is_sha256_hex(sha256)) return std::nullopt;
    return assets_url(api_base) + "/" + std::string(sha256) + "/content";
}

bool is_sha256_hex(std::string_view text) {
    // Upper-case digits are refused, so each digest has a single accepted spelling and can be
    // compared as plain text.
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

HttpRequest authorised(std::string method, std::string url, const std::string& token) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.bearer(token);
    return request;
}

}  // namespace cloud
