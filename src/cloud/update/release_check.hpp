#pragma once
// The release check: which release the cloud service publishes, and whether it is newer than
// this program. Nothing is downloaded here; the answer carries the two download addresses of the
// service, which the interface opens in the user's browser when asked.

#include "../commands/cloud_error.hpp"
#include "../commands/settings.hpp"
#include "../commands/strict_json.hpp"

#include <string>
#include <string_view>

namespace cloud {

/// The release service's answer.
struct PublishedRelease {
    std::string version;
    std::string download_url;   // only whether it is empty matters: empty means nothing is offered
    std::string installer_url;  // likewise
    std::string notes;
    bool mandatory = false;
};

/// The answer of `check_app_update`.
struct UpdateInfo {
    std::string current;
    std::string latest_version;
    std::string download_url;
    std::string installer_url;
    std::string notes;
    bool mandatory = false;
    bool has_update = false;
};

/// Reads the record, its notes cut to `kReleaseNotesBytes` at a character boundary; throws DecodeError when `version` or `download_url` is missing, or any of
/// the known members holds a value of another type (null included).
PublishedRelease read_published_release(const json& value);

/// What the interface is told about `release`, against the program's version `current`.
UpdateInfo update_info_for(const PublishedRelease& release, std::string_view current, std::string_view api_base);

/// The members in their fixed order.
json to_json(const UpdateInfo& info);

/// Asks the service for the published release, without authorisation. Blocks for the request.
Result<UpdateInfo> check_app_update(const CloudSettings& settings = cloud_settings());

}  // namespace cloud
