/*
 * Uploads a document in two stages: first the images it links to, then a PUT of the text with a
 * list mapping links to image hashes. For a linked file found on disk, the bytes are hashed, the
 * store is asked whether it has that hash, and the image is sent only if not. Unreadable or
 * refused images are counted and skipped, whereas a failure to get a token, to fetch stored
 * references or to write the document ends the upload with an error. One access token, obtained at
 * the start, serves the whole sequence.
 */
#include "doc_upload.hpp"

#include "../commands/http_client.hpp"
#include "../commands/token_service.hpp"
#include "doc_endpoints.hpp"
#include "doc_key.hpp"
#include "local_images.hpp"

#include <openssl/rand.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

namespace cloud {

namespace {

// Accepts a pair of exactly two strings or an object with one spelling of the hash. Unlike the
// record readers it answers nullopt on a mismatch instead of throwing, and the hash's form is not
// checked.
std::optional<DocAssetRef> asset_element(const json& element) {
    if (element.is_array()) {
        if (element.size() != 2 || !element[0].is_string() || !element[1].is_string()) return std::nullopt;
        return DocAssetRef{element[0].get<std::string>(), element[1].get<std::string>()};
    }
    if (!element.is_object()) return std::nullopt;
    auto ref = element.find("ref_path");
    auto sha = element.find("sha256");
    auto alias = element.find("asset_sha");
    if (sha != element.end() && alias != element.end()) return std::nullopt;
    // If the alias is absent too, this leaves the end iterator, which the next line must test
    // before it dereferences.
    if (sha == element.end()) sha = alias;
    if (ref == element.end() || sha == element.end() || !ref->is_string() || !sha->is_string()) return std::nullopt;
    return DocAssetRef{ref->get<std::string>(), sha->get<std::string>()};
}

std::optional<std::string> read_whole_file(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = std::system_category().message(errno);
        return std::nullopt;
    }
    std::ostringstream bytes;
    // For an empty file this sets the fail bit on the output stream only, so the result is an
    // empty string and not an error.
    bytes << in.rdbuf();
    if (in.bad()) {
        why = "读取失败";
        return std::nullopt;
    }
    return bytes.str();
}

/// Characters of a part's file name that would break its header line.
std::string header_safe_name(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out.push_back(c);
    }
    return out;
}

/// The file name as valid UTF-8, U+FFFD standing for bytes that are not.
std::string name_as_text(const std::string& name) {
    // The dump replaces the invalid bytes and the parse removes the JSON quoting and escapes
    // again, leaving plain text.
    return json::parse(json(name).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
}

void log_skipped(const std::string& ref, const std::string& why) {
    std::cerr << "[cloud] 图片上传失败：" << ref << "：" << why << std::endl;
}

/// Whether the store holds the image; any failure counts as no.
bool store_holds(const CloudSettings& settings, const std::string& token, const std::string& sha) {
    ClientOptions options;
    options.user_agent = settings.user_agent;
    // Only the status decides the answer, so the image content is not wanted.
    options.read_body = false;
    auto client = HttpClient::build(options);
    if (!client) return false;
    // The URL is dereferenced unchecked, so the caller must pass 64 lowercase hex digits; the
    // output of sha256_hex has that form.
    auto response = client->send(authorised("GET", *asset_content_url(settings.api_base, sha), token));
    return response && response->status >= 200 && response->status <= 299;
}

/// Stores the image; answers the hash the store took it under.
Result<std::string> store_image(const CloudSettings& settings, const std::string& token, const LocalImageRef& image,
                                const std::string& bytes) {
    ClientOptions options;
    options.user_agent = settings.user_agent;
    // The comparison is strict: an image of exactly 1,048,576 bytes keeps the default limits, and
    // one byte more gets the 30-minute timeout and the low-speed limit.
    if (bytes.size() > kLargeImageBytes) {
        options.timeout = std::chrono::minutes(30);
        options.low_speed = LowSpeedLimit{};
    }
    auto client = HttpClient::build(options);
    if (!client) return client.error();
    // The header and the body must carry the same boundary, so it is made once and passed to both.
    const std::string boundary = new_form_boundary();
    auto request = authorised("POST", assets_url(settings.api_base), token);
    request.header("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = image_form_body(boundary, std::filesystem::path(image.path).filename().string(), bytes);
    auto response = send_checked(*client, request);
    if (!response) return response.error();
    auto ack = decode_body(*response, read_asset_ack);
    if (!ack) return ack.error();
    return ack->sha256;
}

/// The references the stored document has, by link; none when it has no such document.
Result<std::map<std::string, std::string>> stored_references(const CloudSettings& settings, const std::string& token,
                                                             const std::string& doc_key) {
    auto client = build_http_client(settings, kDocumentAnswerBytes);
    if (!client) return client.error();
    auto url = doc_url(settings.api_base, doc_key);
    if (!url) return url.error();
    auto response = send_checked(*client, authorised("GET", *url, token));
    if (!response) {
        const auto& error = response.error();
        // A document not stored yet, or gone, has no references to keep, which is a normal case.
        // Other errors are passed on, because treating them as an empty list would drop references
        // on the next write.
        if (error.kind == CloudError::Kind::Http && (error.status == 404 || error.status == 410)) {
            return std::map<std::string, std::string>{};
        }
        return error;
    }
    auto body = decode_body(*response, read_cloud_doc_body);
    if (!body) return body.error();
    std::map<std::string, std::string> refs;
    // If a link occurs twice in the stored list, emplace keeps the first hash.
    for (const auto& asset : body->assets) refs.emplace(asset.ref_path, asset.sha256);
    return refs;
}

}  // namespace

// One bad element discards the whole list. An empty array still gives a list: as the request's
// assets it means no references, while nullopt makes the upload look for images itself.
std::optional<std::vector<DocAssetRef>> read_assets_json(const json* value) {
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<DocAssetRef> assets;
    for (const json& element : *value) {
        auto asset = asset_element(element);
        if (!asset) return std::nullopt;
        assets.push_back(std::move(*asset));
    }
    return assets;
}

std::string new_form_boundary() {
    std::uint64_t numbers[4];
    if (RAND_bytes(reinterpret_cast<unsigned char*>(numbers), sizeof numbers) != 1) {
        // Used when OpenSSL cannot supply random bytes. Each 64-bit number is put together from
        // two draws of the device.
        std::random_device device;
        for (auto& n : numbers) n = (std::uint64_t(device()) << 32) ^ device();
    }
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // Sixteen digits and the terminating zero. With three dashes the boundary is 4 * 16 + 3 =
        // 67 characters, within multipart's limit of 70.
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(numbers[i]));
        if (i) out.push_back('-');
        out += digits;
    }
    return out;
}

std::string image_form_body(const std::string& boundary, const std::string& filename, const std::string& bytes) {
    std::string body = "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + header_safe_name(name_as_text(filename)) +
            "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    // The leading line break belongs to the delimiter and not to the image, so the received bytes
    // match those hashed. The final "--" closes the form.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

Result<UploadResult> upload_document(const std::string& data_folder, const UploadRequest& request,
                                     const CloudSettings& settings) {
    auto token = valid_access_token(data_folder, settings);
    if (!token) return token.error();
    UploadResult result;
    result.doc_key = doc_key_for(request.rel_path);

    CloudDocPut put{request.title, request.rel_path, request.content, {}};
    // A given list, even an empty one, replaces the image search. Without a list and without
    // either folder, the document is sent with no references.
    if (request.assets) {
        put.assets = *request.assets;
    } else if (request.doc_dir || request.workspace_root) {
        const bool in_doc_dir = request.doc_dir.has_value();
        // The document's own folder is already the full base, so no path is added to it. From the
        // workspace root, the folder part of rel_path is added: "notes/a.md" resolves its links
        // under root/notes.
        const auto links = image_links(request.content, in_doc_dir ? *request.doc_dir : *request.workspace_root,
                                       in_doc_dir ? std::string_view() : std::string_view(request.rel_path));
        std::optional<std::map<std::string, std::string>> kept;  // fetched at the first missing file
        for (const auto& link : links) {
            if (link.missing) {
                if (!kept) {
                    auto stored = stored_references(settings, *token, result.doc_key);
                    if (!stored) return stored.error();
                    kept = std::move(*stored);
                }
                if (auto it = kept->find(link.ref.ref_path); it != kept->end()) {
                    put.assets.push_back({link.ref.ref_path, it->second});
                }
                continue;
            }
            // Something is at the path but is not a regular file, or its state could not be
            // determined. Such a link is left out without being counted as skipped.
            if (!link.present) continue;
            std::string why;
            auto bytes = read_whole_file(link.ref.path, why);
            if (!bytes) {
                log_skipped(link.ref.ref_path, why);
                ++result.skipped_images;
                continue;
            }
            const std::string sha = sha256_hex(*bytes);
            if (store_holds(settings, *token, sha)) {
                put.assets.push_back({link.ref.ref_path, sha});
                continue;
            }
            auto stored = store_image(settings, *token, link.ref, *bytes);
            if (!stored) {
                log_skipped(link.ref.ref_path, stored.error().display());
                ++result.skipped_images;
                continue;
            }
            // The hash recorded is the one the service acknowledged, not the one computed here.
            put.assets.push_back({link.ref.ref_path, *stored});
        }
    }

    // The document goes last, since its reference list is complete only after the loop.
    auto client = build_http_client(settings);
    if (!client) return client.error();
    auto url = doc_url(settings.api_base, result.doc_key);
    if (!url) return url.error();
    auto put_request = authorised("PUT", *url, *token);
    put_request.header("Content-Type", "application/json");
    put_request.body = put_body_text(put);
    auto response = send_checked(*client, put_request);
    if (!response) return response.error();
    auto ack = decode_body(*response, read_ack);
    if (!ack) return ack.error();
    result.rev = ack->rev;
    result.unchanged = ack->unchanged;
    return result;
}

}  // namespace cloud
