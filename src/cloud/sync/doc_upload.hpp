#pragma once
// Storing one document with the local images it links to.

#include "../commands/cloud_error.hpp"
#include "../commands/settings.hpp"
#include "doc_records.hpp"

#include <optional>
#include <string>
#include <vector>

namespace cloud {

struct UploadRequest {
    std::string rel_path;
    std::string title;
    std::string content;
    std::optional<std::string> workspace_root;
    std::optional<std::string> doc_dir;
    /// Stored as given instead of looking for images, when set.
    std::optional<std::vector<DocAssetRef>> assets;
};

/// The page's `assetsJson`: an array of {ref_path, sha256 | asset_sha} objects or
/// [ref_path, sha256] pairs. Anything else, or any element that breaks the form, is no list.
std::optional<std::vector<DocAssetRef>> read_assets_json(const json* value);

/// Images above this size are sent without the whole-request time limit, under a low-speed
/// limit instead, so a slow line can still carry them.
inline constexpr std::size_t kLargeImageBytes = 1024 * 1024;

/// The multipart/form-data body of one image: a single part "file" with its name and bytes.
std::string image_form_body(const std::string& boundary, const std::string& filename, const std::string& bytes);
/// Four random 64-bit numbers in hexadecimal, joined by "-".
std::string new_form_boundary();

/// Stores the images the service lacks, then the document under `doc_key_for(rel_path)`.
/// An image that cannot be read or stored is left out, logged to standard error as
/// "[cloud] 图片上传失败：<link>：<why>" and counted in `skipped_images`. A linked image whose file
/// is missing here keeps the reference the stored document already has for that link, so an
/// upload from a device without the image does not drop it from the cloud copy.
Result<UploadResult> upload_document(const std::string& data_folder, const UploadRequest& request,
                                     const CloudSettings& settings = cloud_settings());

}  // namespace cloud
