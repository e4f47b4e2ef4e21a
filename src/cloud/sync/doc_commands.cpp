/*
 * Turns the document commands into JSON for the page. Listing, quota and delete each send one
 * authorised request through a shared helper, while upload and download resolve the data folder
 * and hand the work to their own modules. Each step's failure ends the command and is returned
 * unchanged, so the page sees the error of the first step that failed.
 */
#include "doc_commands.hpp"

#include "../commands/http_client.hpp"
#include "../commands/session_store.hpp"
#include "../commands/token_service.hpp"
#include "doc_download.hpp"
#include "doc_endpoints.hpp"
#include "doc_records.hpp"

namespace cloud {

namespace {

/// One authorised request through `send_checked`, with the session of the data folder.
Result<HttpResponse> send_authorised(const CloudSettings& settings, std::string method, std::string url,
                                     std::size_t max_body_bytes = kRecordAnswerBytes) {
    // The order matters for which error surfaces: without a data folder no token is looked up, and
    // without a token no client is built.
    auto folder = resolve_app_data_dir();
    if (!folder) return folder.error();
    auto token = valid_access_token(*folder, settings);
    if (!token) return token.error();
    auto client = build_http_client(settings, max_body_bytes);
    if (!client) return client.error();
    return send_checked(*client, authorised(std::move(method), std::move(url), *token));
}

}  // namespace

Result<json> list_docs_command(const CloudSettings& settings) {
    auto response = send_authorised(settings, "GET", docs_url(settings.api_base), kListingAnswerBytes);
    if (!response) return response.error();
    auto docs = decode_body(*response, read_cloud_doc_list);
    if (!docs) return docs.error();
    return to_json(*docs);
}

Result<json> quota_command(const CloudSettings& settings) {
    auto response = send_authorised(settings, "GET", quota_url(settings.api_base));
    if (!response) return response.error();
    auto quota = decode_body(*response, read_cloud_quota);
    if (!quota) return quota.error();
    return to_json(*quota);
}

Result<json> delete_doc_command(const std::string& doc_key, const CloudSettings& settings) {
    // The URL is built first, so an unusable key fails before a token is fetched or anything is
    // sent.
    auto url = doc_url(settings.api_base, doc_key);
    if (!url) return url.error();
    auto response = send_authorised(settings, "DELETE", *url);
    if (!response) return response.error();
    // The body of a successful delete is not read; JSON null stands for success.
    return json(nullptr);
}

Result<json> upload_command(const UploadRequest& request, const CloudSettings& settings) {
    auto folder = resolve_app_data_dir();
    if (!folder) return folder.error();
    auto result = upload_document(*folder, request, settings);
    if (!result) return result.error();
    return to_json(*result);
}

Result<json> download_command(const std::string& doc_key, const std::optional<std::string>& dest_path,
                              const std::optional<std::string>& workspace_root, const CloudSettings& settings) {
    auto folder = resolve_app_data_dir();
    if (!folder) return folder.error();
    // The document comes back as JSON and is not written here; dest_path only steers the
    // destination check and the placing of images.
    auto body = download_document(*folder, doc_key, dest_path, workspace_root, settings);
    if (!body) return body.error();
    return to_json(*body);
}

}  // namespace cloud
