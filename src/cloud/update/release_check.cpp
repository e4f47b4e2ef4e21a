#include "release_check.hpp"

#include "../../../config/app_config.hpp"
#include "../commands/http_client.hpp"
#include "version.hpp"

namespace cloud {

namespace {

/// A member that may be absent (then `fallback`) but, when present, must be a string.
std::string string_or(const json& object, const char* name, std::string fallback) {
    auto it = object.find(name);
    return it == object.end() ? fallback : string_value(*it);
}

}  // namespace

PublishedRelease read_published_release(const json& value) {
    const json& object = object_of(value);
    PublishedRelease release;
    release.version = required_string(object, "version");
    release.download_url = required_string(object, "download_url");
    release.installer_url = string_or(object, "installer_url", "");
    release.notes = string_or(object, "notes", "");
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
