#pragma once
// The document commands' bodies: each resolves the data folder, does its requests on the calling
// worker and answers the page's JSON, or the failure whose display text the page reads.

#include "../commands/cloud_error.hpp"
#include "../commands/settings.hpp"
#include "../commands/strict_json.hpp"
#include "doc_upload.hpp"

#include <optional>
#include <string>

namespace cloud {

Result<json> list_docs_command(const CloudSettings& settings = cloud_settings());
Result<json> quota_command(const CloudSettings& settings = cloud_settings());
Result<json> delete_doc_command(const std::string& doc_key, const CloudSettings& settings = cloud_settings());
Result<json> download_command(const std::string& doc_key, const std::optional<std::string>& dest_path,
                              const std::optional<std::string>& workspace_root,
                              const CloudSettings& settings = cloud_settings());
Result<json> upload_command(const UploadRequest& request, const CloudSettings& settings = cloud_settings());

}  // namespace cloud
