#include "release_check.hpp"

#include "../../../config/app_config.hpp"
#include "../commands/answer_limits.hpp"
#include "../commands/http_client.hpp"
#include "version.hpp"

namespace cloud {

namespace {

/// A member that may be absent (then `fallback`) but, when present, must be a string.
std::string string_or(const json& object, const char* name, std::string fallback) {
    auto it = object.find(name);
    return it == object.end() ? fallback : string_value(*it);
}

/// The text cut to at most `limit` bytes, at the start of a UTF-8 sequence so no character is halved.
std::string utf8_prefix(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

PublishedRelease read_published_release(const json& value) {
    const json& object = object_of(value);
    PublishedRelease release;
    release.version = required_string(object, "version");
    release.download_url = required_string(object, "download_url");
    release.installer_url = string_or(object, "installer_url", "");
    // The notes are shown in a dialog at start-up: a service that sends megabytes of them must not
    // stall the window.
    release.notes = utf8_prefix(string_or(object, "notes", ""), kReleaseNotesBytes);
    if (auto it = object.find("mandatory"); it != object.end()) {
        if (!it->is_boolean()) throw DecodeError{};
        release.mandatory = it->get<bool>();
    }
    return release;
}

UpdateInfo update_info_for(const PublishedRelease& release, std::string_view current, std::string_view api_base) {
    const std::string base(api_base);
    return UpdateInfo{
        .current = std::string(current),
        .latest_version = release.version,
        // The service's own addresses, never the ones the answer names: the download pages the
        // browser is sent to stay on the service the program was built for.
        .download_url = base + "/v1/app/download/portable?c=update",
        .installer_url = release.installer_url.empty() ? "" : base + "/v1/app/download/installer?c=update",
        .notes = release.notes,
        .mandatory = release.mandatory,
        .has_update = !release.download_url.empty() && is_newer_version(release.version, current),
    };
}

json to_json(const UpdateInfo& info) {
    json out = json::object();
    out["current"] = info.current;
    out["latest_version"] = info.latest_version;
    out["download_url"] = info.download_url;
    out["installer_url"] = info.installer_url;
    out["notes"] = info.notes;
    out["mandatory"] = info.mandatory;
    out["has_update"] = info.has_update;
    return out;
}

Result<UpdateInfo> check_app_update(const CloudSettings& settings) {
    auto client = build_http_client(settings);
    if (!client) return client.error();
    auto response = send_checked(*client, HttpRequest::get(settings.api_base + "/v1/app/version"));
    if (!response) return response.error();
    auto release = decode_body(*response, read_published_release);
    if (!release) return release.error();
    return update_info_for(*release, config::kVersion, settings.api_base);
}

}  // namespace cloud
