#pragma once
// The signed-in state of the cloud account: one small JSON file, read again at every use.
//
// The file holds tokens, so it is mode 0600 in a folder of mode 0700 and is only ever replaced
// whole: written to a temporary file beside it, flushed to disk and renamed over it. A crash
// mid-write leaves the previous session. Every read-modify-write holds the session lock, a
// process mutex together with flock on a lock file beside the session, so threads and other
// processes of the program take turns. A missing or unreadable file means signed out. The file is
// never read or written through a symbolic link: one in its place reads as signed out and is
// replaced by the next write, its target left alone.

#include "cloud_error.hpp"
#include "strict_json.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace cloud {

struct Session {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::string> id_token;
    std::int64_t expires_at = 0;  // Unix seconds after which the access token counts as expired
    std::string scope;
    std::optional<std::string> center_session_id;
    bool operator==(const Session&) const = default;
};

struct CachedProfile {
    std::string sub;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> picture;
    bool operator==(const CachedProfile&) const = default;
};

struct Persisted {
    std::optional<Session> session;
    std::optional<CachedProfile> profile;
};

/// $XDG_DATA_HOME (else ~/.local/share) joined with the application identifier: the folder of the
/// session file (the desktop's counterpart of the roaming application data). Not created here. `Network` "无法定位数据目录：unknown path" without a home.
Result<std::string> resolve_app_data_dir();
/// The same folder, named for the per-user local data (the cloud document cache lives there).
Result<std::string> resolve_local_data_dir();

/// folder/cloud/session.json
std::string session_file_path(const std::string& folder);

/// Both parts none when the file is missing or unreadable; the cause is dropped.
Persisted read_persisted(const std::string& folder);
std::optional<Session> load_session(const std::string& folder);
std::optional<CachedProfile> load_profile(const std::string& folder);

/// The file's text for a record: two-space indentation, members in their fixed order, absent
/// values as null. None when a value cannot be written as JSON (text that is not UTF-8).
std::optional<std::string> persisted_text(const Persisted& persisted);

/// Replaces the whole file with the pair; on failure `Network` "保存登录态失败：" and the
/// system's text, and the previous file is untouched.
Status save_session(const std::string& folder, const Session& session, const CachedProfile& profile);

/// Signs out: the file ends up gone (or holding two nulls). Fails with `Network`
/// "清除登录态失败：" and the system's text only when a readable session is still there.
Status clear_session(const std::string& folder);

/// What a guarded write found.
enum class GuardedWrite { Written, SessionChanged };

/// `save_session`, done only while the stored session still carries `used_refresh_token`; a
/// session signed out or replaced meanwhile stays as it is.
Result<GuardedWrite> save_session_if_unchanged(const std::string& folder, const std::string& used_refresh_token,
                                               const Session& session, const CachedProfile& profile);
/// `clear_session`, done only while the stored session still carries `used_refresh_token`.
Result<GuardedWrite> clear_session_if_unchanged(const std::string& folder, const std::string& used_refresh_token);

/// Held by the token service across one refresh, so that two callers never spend the same
/// refresh token. Taken before, never inside, the session lock.
class RefreshLock {
public:
    static Result<RefreshLock> acquire(const std::string& folder);
    RefreshLock(RefreshLock&& other) noexcept;
    RefreshLock& operator=(RefreshLock&&) = delete;
    ~RefreshLock();
    struct Held;

private:
    explicit RefreshLock(std::unique_ptr<Held> held);
    std::unique_ptr<Held> held_;
};

/// Whole Unix seconds of a time point, 0 for one before 1970.
std::int64_t unix_secs_of(std::chrono::system_clock::time_point when);
std::int64_t unix_now_secs();

/// {"sub", "name", "email", "picture"} in that order, absent values as null.
json profile_to_json(const CachedProfile& profile);

}  // namespace cloud
