#pragma once
// The records exchanged with the cloud document service and with the page.
//
// Reading is strict: unknown members are ignored, but a duplicate member, a missing required
// member, null anywhere a value is expected, a fraction or an out-of-range number where an
// integer belongs all make the whole answer unreadable. Every record except `CloudDocBody` is
// also accepted as an array holding its fields by position (trailing optional ones may be left
// out). Readers throw `DecodeError`; `decode_body` turns that into "error decoding response body".

#include "../commands/strict_json.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace cloud {

struct CloudDoc {
    std::string doc_key;
    std::string title;
    std::string rel_path;
    std::int32_t rev = 0;
    std::int32_t size_bytes = 0;
    std::string content_sha;
    std::string updated_at;
    bool operator==(const CloudDoc&) const = default;
};

struct DocAssetRef {
    std::string ref_path;
    std::string sha256;
    bool operator==(const DocAssetRef&) const = default;
};

struct CloudDocBody {
    CloudDoc doc;
    std::string content;
    std::vector<DocAssetRef> assets;
};

struct AssetAck {
    std::string sha256;
    std::string filename;
    std::int64_t size_bytes = 0;
    bool untouched = false;
};

struct Ack {
    std::int32_t rev = 0;
    bool unchanged = false;
};

struct CloudQuota {
    std::int64_t limit_bytes = 0;
    std::int64_t used_bytes = 0;
    std::int64_t free_bytes = 0;
};

struct CloudDocPut {
    std::string title;
    std::string rel_path;
    std::string content;
    std::vector<DocAssetRef> assets;
};

/// What an upload answers the page. `skipped_images` counts the images that were referenced and
/// present but could not be read or stored, so the page can say so.
struct UploadResult {
    std::string doc_key;
    std::int32_t rev = 0;
    bool unchanged = false;
    std::int32_t skipped_images = 0;
};

CloudDoc read_cloud_doc(const json& value);
std::vector<CloudDoc> read_cloud_doc_list(const json& value);
/// Object form only.
CloudDocBody read_cloud_doc_body(const json& value);
/// `sha256` may be spelled "asset_sha"; both at once is a duplicate.
DocAssetRef read_doc_asset_ref(const json& value);
AssetAck read_asset_ack(const json& value);
Ack read_ack(const json& value);
CloudQuota read_cloud_quota(const json& value);

/// Members in their fixed order (the page reads them by name, but tests and logs read them too).
json to_json(const CloudDoc& doc);
json to_json(const CloudDocBody& body);
json to_json(const DocAssetRef& asset);
json to_json(const CloudQuota& quota);
json to_json(const UploadResult& result);
json to_json(const std::vector<CloudDoc>& docs);

/// The body of a document write: compact JSON with the members sorted by name.
std::string put_body_text(const CloudDocPut& put);

}  // namespace cloud
