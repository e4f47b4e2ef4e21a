#pragma once
// Fetching one document and placing its images where its links point.
//
// Images land only inside their base folder (the workspace, or the folder of the document's
// file): a reference is resolved lexically, and one that climbs out of the base, is absolute,
// names no image file or carries a malformed hash is skipped. Every folder and file below the
// base is opened without following symbolic links. A file is written only where nothing exists
// yet, and only with bytes whose SHA-256 is the reference's. A local image with other bytes is
// kept; the cloud's version goes beside it under a marked name.

#include "../commands/cloud_error.hpp"
#include "../commands/settings.hpp"
#include "doc_records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cloud {

/// Where a document's images go: links are relative to the folder part of `doc_path` inside
/// `base`, and nothing may land outside `base`.
struct ImagePlacement {
    std::string base;
    std::string doc_path;
    bool operator==(const ImagePlacement&) const = default;
};

/// The workspace when `dest_path` lies inside it (compared component by component, exactly),
/// else the folder of `dest_path`; none when no image can be placed (the destination is the
/// workspace itself, or has no folder or no name).
std::optional<ImagePlacement> image_placement(const std::string& dest_path, const std::optional<std::string>& workspace_root);

/// What a refused destination fails with; the interface then writes nothing.
inline constexpr const char* kUnplaceableDocument = "云文档的名称无法用作本地文件名，未写入任何文件";

/// Whether the document's copy may go to `dest_path`: an absolute path whose names are all clean
/// (`is_clean_name`; "." and repeated "/" dropped first), lying inside `cache_folder` whenever the
/// workspace named is the cache folder; and, inside the cache, reached through no symbolic link
/// and not itself one. Fails with `Network` `kUnplaceableDocument`.
Status check_destination(const std::string& dest_path, const std::optional<std::string>& workspace_root,
                         const std::string& cache_folder);

/// The path of a reference below the base as components (each a clean name), or none when it is skipped.
std::optional<std::vector<std::string>> image_target(std::string_view doc_path, const DocAssetRef& ref);

/// "<stem> (云端 YYYY-MM-DD HH-MM)<ext>" for a time in Unix seconds, written in UTC+8.
std::string cloud_copy_name(const std::string& name, std::int64_t unix_secs);

/// Places the images; every failure leaves that image out and is otherwise dropped.
void fetch_document_assets(const std::string& data_folder, const ImagePlacement& placement,
                           const std::vector<DocAssetRef>& refs, const CloudSettings& settings = cloud_settings());

/// GET the document, and place its images when a destination is given; a destination that fails
/// `check_destination` ends the call before any request.
Result<CloudDocBody> download_document(const std::string& data_folder, const std::string& doc_key,
                                       const std::optional<std::string>& dest_path,
                                       const std::optional<std::string>& workspace_root,
                                       const CloudSettings& settings = cloud_settings());

}  // namespace cloud
