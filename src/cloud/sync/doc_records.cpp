/*
 * Converts between JSON and the document service's records. On the way in, a reader wraps the
 * value in a small accessor that hides whether fields came by name or by position, then checks
 * each field's type and range, and throws DecodeError at the first mismatch. On the way out,
 * members are written one at a time in a fixed order. The seven document fields have one shared
 * reader and one shared writer, so a listed document and a full document body stay in step.
 */
#include "doc_records.hpp"

#include <limits>
#include <optional>

namespace cloud {

namespace {

/// The fields of one record, by name in the object form and by position in the array form.
class Fields {
public:
    // An object passes whatever members it has; an array is refused only when it is longer than
    // the record. A shorter array gets through here, and required() then rejects it if a mandatory
    // position is absent. Only a reference to the value is kept, so the JSON must outlive this
    // object.
    Fields(const json& value, bool array_allowed, std::size_t field_count) : value_(value) {
        if (value.is_object()) return;
        if (!array_allowed || !value.is_array() || value.size() > field_count) throw DecodeError{};
    }

    /// The field's value, or null when it is absent.
    const json* get(std::size_t index, const char* name) const {
        // The index counts only in the array form and the name only in the object form, so each
        // call must pass a matching pair. A member holding JSON null is returned as a real
        // pointer, not as absent, which leaves its rejection to the type check.
        if (value_.is_array()) return index < value_.size() ? &value_[index] : nullptr;
        auto it = value_.find(name);
        return it == value_.end() ? nullptr : &*it;
    }

    const json& required(std::size_t index, const char* name) const {
        const json* found = get(index, name);
        if (!found) throw DecodeError{};
        return *found;
    }

private:
    const json& value_;
};


bool as_bool(const json& value) {
    if (!value.is_boolean()) throw DecodeError{};
    return value.get<bool>();
}

/// A JSON integer within [low, high]; a fraction, an exponent or a number out of range fails.
std::int64_t as_integer(const json& value, std::int64_t low, std::int64_t high) {
    const std::int64_t n = int64_value(value);
    if (n < low || n > high) throw DecodeError{};
    return n;
}

std::int32_t as_i32(const json& value) {
    // The range check runs first, so the narrowing cast cannot change the value: 2147483647 passes
    // and 2147483648 throws.
    return static_cast<std::int32_t>(as_integer(value, std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max()));
}


// The indexes are the positions of the array form, so they must not be renumbered when fields are
// reordered in the struct.
CloudDoc read_doc_fields(const Fields& f) {
    CloudDoc doc;
    doc.doc_key = string_value(f.required(0, "doc_key"));
    doc.title = string_value(f.required(1, "title"));
    doc.rel_path = string_value(f.required(2, "rel_path"));
    doc.rev = as_i32(f.required(3, "rev"));
    doc.size_bytes = as_i32(f.required(4, "size_bytes"));
    doc.content_sha = string_value(f.required(5, "content_sha"));
    doc.updated_at = string_value(f.required(6, "updated_at"));
    return doc;
}

void put_doc_fields(json& out, const CloudDoc& doc) {
    out["doc_key"] = doc.doc_key;
    out["title"] = doc.title;
    out["rel_path"] = doc.rel_path;
    out["rev"] = doc.rev;
    out["size_bytes"] = doc.size_bytes;
    out["content_sha"] = doc.content_sha;
    out["updated_at"] = doc.updated_at;
}

}  // namespace

// The temporary Fields lives until the full expression ends, which covers the whole read.
CloudDoc read_cloud_doc(const json& value) { return read_doc_fields(Fields(value, true, 7)); }

std::vector<CloudDoc> read_cloud_doc_list(const json& value) {
    if (!value.is_array()) throw DecodeError{};
    std::vector<CloudDoc> docs;
    docs.reserve(value.size());
    for (const json& entry : value) docs.push_back(read_cloud_doc(entry));
    return docs;
}

DocAssetRef read_doc_asset_ref(const json& value) {
    Fields f(value, true, 2);
    DocAssetRef asset;
    asset.ref_path = string_value(f.required(0, "ref_path"));
    const json* hash = f.get(1, "sha256");
    // Position 1 answers to any name in the array form, so looking up the alias there would find
    // the same element again and report a false duplicate. Only objects are checked for it.
    if (value.is_object()) {
        const json* alias = f.get(1, "asset_sha");
        if (hash && alias) throw DecodeError{};  // one field written twice
        if (!hash) hash = alias;
    }
    if (!hash) throw DecodeError{};
    asset.sha256 = string_value(*hash);
    return asset;
}

CloudDocBody read_cloud_doc_body(const json& value) {
    // With arrays refused, the count and the indexes have no effect here; lookups go by name. The
    // document's fields sit beside "content" in the same object, not in a nested one.
    Fields f(value, false, 9);
    CloudDocBody body;
    body.doc = read_doc_fields(f);
    body.content = string_value(f.required(7, "content"));
    // An absent "assets" leaves the list empty, while a null or any other non-array value throws.
    if (const json* assets = f.get(8, "assets")) {
        if (!assets->is_array()) throw DecodeError{};
        for (const json& entry : *assets) body.assets.push_back(read_doc_asset_ref(entry));
    }
    return body;
}

// Only the hash is mandatory. A one-element array holding just the hash is accepted and leaves an
// empty name, size 0 and untouched false.
AssetAck read_asset_ack(const json& value) {
    Fields f(value, true, 4);
    AssetAck ack;
    ack.sha256 = string_value(f.required(0, "sha256"));
    if (const json* v = f.get(1, "filename")) ack.filename = string_value(*v);
    if (const json* v = f.get(2, "size_bytes")) ack.size_bytes = int64_value(*v);
    if (const json* v = f.get(3, "untouched")) ack.untouched = as_bool(*v);
    return ack;
}

// Both fields are optional, so {} and [] read as revision 0 and not unchanged. Other JSON types
// still throw.
Ack read_ack(const json& value) {
    Fields f(value, true, 2);
    Ack ack;
    if (const json* v = f.get(0, "rev")) ack.rev = as_i32(*v);
    if (const json* v = f.get(1, "unchanged")) ack.unchanged = as_bool(*v);
    return ack;
}

CloudQuota read_cloud_quota(const json& value) {
    Fields f(value, true, 3);
    return {int64_value(f.required(0, "limit_bytes")), int64_value(f.required(1, "used_bytes")),
            int64_value(f.required(2, "free_bytes"))};
}

json to_json(const CloudDoc& doc) {
    json out = json::object();
    put_doc_fields(out, doc);
    return out;
}

json to_json(const DocAssetRef& asset) {
    json out = json::object();
    out["ref_path"] = asset.ref_path;
    out["sha256"] = asset.sha256;
    return out;
}

json to_json(const CloudDocBody& body) {
    json out = json::object();
    put_doc_fields(out, body.doc);
    out["content"] = body.content;
    json assets = json::array();
    for (const auto& asset : body.assets) assets.push_back(to_json(asset));
    out["assets"] = std::move(assets);
    return out;
}

json to_json(const CloudQuota& quota) {
    json out = json::object();
    out["limit_bytes"] = quota.limit_bytes;
    out["used_bytes"] = quota.used_bytes;
    out["free_bytes"] = quota.free_bytes;
    return out;
}

json to_json(const UploadResult& result) {
    json out = json::object();
    out["doc_key"] = result.doc_key;
    out["rev"] = result.rev;
    out["unchanged"] = result.unchanged;
    out["skipped_images"] = result.skipped_images;
    return out;
}

json to_json(const std::vector<CloudDoc>& docs) {
    json out = json::array();
    for (const auto& doc : docs) out.push_back(to_json(doc));
    return out;
}

// The members are inserted in alphabetical order by hand; a new one has to be added at its sorted
// place.
std::string put_body_text(const CloudDocPut& put) {
    json assets = json::array();
    for (const auto& asset : put.assets) assets.push_back(to_json(asset));
    json out = json::object();
    out["assets"] = std::move(assets);
    out["content"] = put.content;
    out["rel_path"] = put.rel_path;
    out["title"] = put.title;
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw and abort the upload.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace cloud
