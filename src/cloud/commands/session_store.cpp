/*
 * Keeps the sign-in record in session.json and serialises the writers that change it. A read opens
 * the file without a lock, checks it and decodes it, and a record that fails on the way counts as
 * empty. A write turns the whole record into text and swaps it in by rename, which is why a reader
 * without the lock sees either the old file or the new one. The guarded variants read the stored
 * refresh token again under the session lock before acting. The refresh lock has its own mutex and
 * lock file, so its holder can still save or clear.
 */
#include "session_store.hpp"

#include "config/app_config.hpp"
#include "token_text.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace cloud {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnknownPath = "无法定位数据目录：unknown path";

std::string system_text(int error) { return std::system_category().message(error); }

/// The same rule as the desktop side's per-user folders (GLib's): a non-empty variable wins,
/// else the home folder ($HOME, else the password database) with the default below it.
std::optional<std::string> xdg_folder(const char* variable, const char* below_home) {
    // With the variable set to "/data" the answer is "/data" and `below_home` is ignored. With it
    // unset or empty and HOME at "/home/u", ".local/share" gives "/home/u/.local/share".
    const char* set = std::getenv(variable);
    if (set && *set) return std::string(set);
    const char* home = std::getenv("HOME");
    std::string home_dir = home && *home ? home : "";
    if (home_dir.empty()) {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        // getpwuid_r returns 0 even when the user has no entry and then leaves `found` null, so
        // both are tested. The strings of `entry` live in `buffer`, so the path is copied out
        // before the block ends.
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
            home_dir = found->pw_dir;
        }
    }
    if (home_dir.empty()) return std::nullopt;
    return home_dir + "/" + below_home;
}

Result<std::string> app_folder(const char* variable, const char* below_home) {
    auto base = xdg_folder(variable, below_home);
    if (!base) return CloudError::network(kUnknownPath);
    return *base + "/" + std::string(config::kIdentifier);
}

std::string cloud_folder(const std::string& folder) { return (fs::path(folder) / "cloud").string(); }

/// Creates folder/cloud with mode 0700 (and its parents); an existing one is narrowed to 0700.
std::optional<std::string> ensure_cloud_folder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec.message();
    const std::string cloud = cloud_folder(folder);
    // mkdir gives the last folder its narrow mode at creation, where create_directories above
    // applies the default one to the parents. EEXIST is the ordinary case after the first run.
    if (mkdir(cloud.c_str(), 0700) != 0) {
        if (errno != EEXIST) return system_text(errno);
        struct stat info{};
        if (stat(cloud.c_str(), &info) != 0) return system_text(errno);
        if (!S_ISDIR(info.st_mode)) return system_text(ENOTDIR);
        // The mask 07777 keeps the set-id and sticky bits in the comparison, so 0755 and 02700
        // both lead to chmod while an exact 0700 costs no call.
        if ((info.st_mode & 07777) != 0700 && chmod(cloud.c_str(), 0700) != 0) return system_text(errno);
    }
    return std::nullopt;
}

/// A process mutex together with flock on a lock file in the cloud folder.
class FileLock {
public:
    // The mutex is taken first, so at most one thread of the process waits in flock for a given
    // lock. On release the destructor closes the descriptor before `guard_` unlocks, because
    // members are destroyed after the destructor's body. The constructor does not throw when the
    // file part fails: the caller has to look at `error()`.
    FileLock(std::mutex& mutex, const std::string& path) : guard_(mutex) {
        // The lock file is created when absent and stays in place afterwards. Were it deleted
        // between uses, two processes could each lock a different file of the same name. A
        // symbolic link there makes open fail.
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            error_ = system_text(errno);
            return;
        }
        // Waits without a time limit until the other holder lets go; a signal merely restarts the
        // wait.
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = system_text(errno);
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) close(fd_);  // closing releases the flock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    const std::optional<std::string>& error() const { return error_; }

private:
    std::unique_lock<std::mutex> guard_;
    int fd_ = -1;
    std::optional<std::string> error_;
};

// These must be two mutexes: a refresh holds `refresh_mutex` while it saves the session under
// `session_mutex`, and one std::mutex locked twice by the same thread would deadlock.
std::mutex session_mutex;
std::mutex refresh_mutex;

/// The session lock; none (with the reason) when it cannot be taken.
struct SessionLock {
    std::optional<std::string> error;
    std::optional<FileLock> lock;
    explicit SessionLock(const std::string& folder) {
        error = ensure_cloud_folder(folder);
        if (error) return;
        // Built in place because a FileLock can be neither copied nor moved. The folder has to
        // exist by now, since open creates the file but not its parents.
        lock.emplace(session_mutex, cloud_folder(folder) + "/session.lock");
        error = lock->error();
    }
};

// A missing or mistyped required member throws DecodeError, so no half-filled session is returned.
Session read_session_record(const json& value) {
    const json& object = object_of(value);
    Session session;
    session.access_token = required_string(object, "access_token");
    session.refresh_token = optional_string(object, "refresh_token");
    session.id_token = optional_string(object, "id_token");
    session.expires_at = required_int64(object, "expires_at");
    session.scope = required_string(object, "scope");
    session.center_session_id = optional_string(object, "center_session_id");
    // Runs before the check below, so an empty string counts as absent and does not reject the
    // session. As a result a loaded session never carries an empty refresh token, and `carries`
    // cannot match one.
    if (session.refresh_token && session.refresh_token->empty()) session.refresh_token.reset();  // no token
    // A value that could not travel in its header is never used: the file reads as signed out.
    for (const auto* value : {&session.refresh_token, &session.center_session_id}) {
        if (*value && !is_token_text(**value)) throw DecodeError{};
    }
    if (!is_token_text(session.access_token)) throw DecodeError{};
    return session;
}

CachedProfile read_profile_record(const json& value) {
    const json& object = object_of(value);
    CachedProfile profile;
    profile.sub = required_string(object, "sub");
    profile.name = optional_string(object, "name");
    profile.email = optional_string(object, "email");
    profile.picture = optional_string(object, "picture");
    return profile;
}

// The two parts stand or fall together: a profile without "sub" throws out of here even when the
// session beside it has already been read. A part that is absent or null is simply none, which is
// how the two nulls written on sign-out come back.
Persisted read_persisted_record(const json& value) {
    Persisted persisted;
    if (value.is_null()) return persisted;
    const json& object = object_of(value);
    if (auto it = object.find("session"); it != object.end() && !it->is_null()) {
        persisted.session = read_session_record(*it);
    }
    if (auto it = object.find("profile"); it != object.end() && !it->is_null()) {
        persisted.profile = read_profile_record(*it);
    }
    return persisted;
}

// Null keeps the member present in the file; `optional_string` reads it back as none.
json optional_value(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

/// Larger than any session the program writes; a bigger file is not one of ours.
constexpr std::size_t kMaxSessionFileBytes = 1u << 20;

/// The file's bytes, or none when it is missing, unreadable, too large or a symbolic link: the
/// session is only ever the program's own regular file.
std::optional<std::string> read_whole(const std::string& path) {
    // O_NONBLOCK matters for a FIFO in the file's place: opening one for reading would otherwise
    // hang until a writer appeared. The regular-file test then turns it away.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info{};
    // The test uses the open descriptor, not the path, so it describes the very file that is read
    // even if the name is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The sign is tested first, so -1 is never cast to a huge size. The limit is 1048576
        // bytes: a file of exactly that length passes and one byte more gives none. Counting what
        // was read also covers a file that grows during the loop.
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxSessionFileBytes) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

/// Replaces the name itself through a temporary file beside it: a symbolic link in the session's
/// place is replaced, never written through. The caller holds the session lock, so the temporary
/// name is never in use by another writer; whatever a killed writer left there is removed first.
std::optional<std::string> replace_file(const std::string& path, const std::string& text) {
    // The temporary file sits in the same folder because rename replaces a name atomically only
    // within one file system.
    const std::string temporary = path + ".tmp";
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return system_text(errno);
    // Takes the error number as an argument, so errno is read before close and unlink can
    // overwrite it.
    auto fail = [&](int error) {
        close(fd);
        unlink(temporary.c_str());
        return std::optional<std::string>(system_text(error));
    };
    // The umask can remove bits from the mode given to open; fchmod sets exactly 0600 whatever the
    // umask is.
    if (fchmod(fd, 0600) != 0) return fail(errno);
    for (std::size_t written = 0; written < text.size();) {
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        // write may take fewer bytes than offered, so the next round continues from the offset
        // reached.
        written += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename. In the other order a crash could leave the
    // session's name on an empty or partial file.
    if (fsync(fd) != 0) return fail(errno);
    // `fail` is not used here, as it would close the descriptor a second time.
    if (close(fd) != 0) {
        int error = errno;
        unlink(temporary.c_str());
        return system_text(error);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        unlink(temporary.c_str());
        return system_text(error);
    }
    // A failure from here on is not reported: the new file is already in place, and an error would
    // tell the caller that the previous one still stands.
    int dir = open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);  // the rename itself reaches the disk
        close(dir);
    }
    return std::nullopt;
}

/// Writes the record; the caller holds the session lock.
std::optional<std::string> write_locked(const std::string& folder, const Persisted& persisted) {
    // The text is made before any file is touched, so a value that cannot be written leaves the
    // stored session alone.
    auto text = persisted_text(persisted);
    if (!text) return std::string("session values are not valid UTF-8");
    return replace_file(session_file_path(folder), *text);
}

Status save_failure(const std::string& detail) { return CloudError::network("保存登录态失败：" + detail); }

/// Removes the file and, should that fail, leaves two nulls in it; the caller holds the lock
/// (or could not take it). Fails only when a readable session is left.
Status clear_locked(const std::string& folder) {
    const std::string path = session_file_path(folder);
    std::optional<std::string> failure;
    if (auto error = write_locked(folder, Persisted{})) failure = error;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) failure = system_text(errno);
    if (read_persisted(folder).session) {
        return CloudError::network("清除登录态失败：" + failure.value_or(system_text(EIO)));
    }
    return done();
}

// False as well when nobody is signed in or the stored session has no refresh token.
bool carries(const std::optional<Session>& stored, const std::string& refresh_token) {
    return stored && stored->refresh_token && *stored->refresh_token == refresh_token;
}

}  // namespace

Result<std::string> resolve_app_data_dir() { return app_folder("XDG_DATA_HOME", ".local/share"); }

Result<std::string> resolve_local_data_dir() { return app_folder("XDG_DATA_HOME", ".local/share"); }

std::string session_file_path(const std::string& folder) {
    return (fs::path(folder) / "cloud" / "session.json").string();
}

// Takes no lock, which lets code already holding the session lock call it without deadlock.
Persisted read_persisted(const std::string& folder) {
    auto text = read_whole(session_file_path(folder));
    if (!text) return {};
    return decode_strict(*text, read_persisted_record).value_or(Persisted{});
}

std::optional<Session> load_session(const std::string& folder) { return read_persisted(folder).session; }

std::optional<CachedProfile> load_profile(const std::string& folder) { return read_persisted(folder).profile; }

std::optional<std::string> persisted_text(const Persisted& persisted) {
    json session = nullptr, profile = nullptr;
    if (const auto& s = persisted.session) {
        session = json::object();
        session["access_token"] = s->access_token;
        session["refresh_token"] = optional_value(s->refresh_token);
        session["id_token"] = optional_value(s->id_token);
        session["expires_at"] = s->expires_at;
        session["scope"] = s->scope;
        session["center_session_id"] = optional_value(s->center_session_id);
    }
    if (const auto& p = persisted.profile) {
        profile = json::object();
        profile["sub"] = p->sub;
        profile["name"] = optional_value(p->name);
        profile["email"] = optional_value(p->email);
        profile["picture"] = optional_value(p->picture);
    }
    json whole = json::object();
    whole["session"] = std::move(session);
    whole["profile"] = std::move(profile);
    // dump throws on a string that is not valid UTF-8; that becomes none here.
    try {
        return whole.dump(2);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

Status save_session(const std::string& folder, const Session& session, const CachedProfile& profile) {
    SessionLock lock(folder);
    if (lock.error) return save_failure(*lock.error);
    if (auto error = write_locked(folder, Persisted{session, profile})) return save_failure(*error);
    return done();
}

Status clear_session(const std::string& folder) {
    SessionLock lock(folder);  // when it cannot be taken, the folder is not writable either
    return clear_locked(folder);
}

// Comparison and write happen under one lock, so no other writer holding it can slip in between.
// If a refresh spent "r1" and the file now holds "r2", or no session, the new tokens are dropped
// and SessionChanged is returned.
Result<GuardedWrite> save_session_if_unchanged(const std::string& folder, const std::string& used_refresh_token,
                                               const Session& session, const CachedProfile& profile) {
    SessionLock lock(folder);
    if (lock.error) return save_failure(*lock.error).error();
    if (!carries(load_session(folder), used_refresh_token)) return GuardedWrite::SessionChanged;
    if (auto error = write_locked(folder, Persisted{session, profile})) return save_failure(*error).error();
    return GuardedWrite::Written;
}

Result<GuardedWrite> clear_session_if_unchanged(const std::string& folder, const std::string& used_refresh_token) {
    SessionLock lock(folder);
    if (!carries(load_session(folder), used_refresh_token)) return GuardedWrite::SessionChanged;
    auto cleared = clear_locked(folder);
    if (!cleared) return cleared.error();
    return GuardedWrite::Written;
}

// FileLock cannot move, so it lives on the heap and a RefreshLock moves by handing over the
// pointer; the moved-from object releases nothing. The mutex belongs to the locking thread, so the
// RefreshLock must be destroyed on the thread that acquired it.
struct RefreshLock::Held {
    FileLock lock;
    explicit Held(const std::string& path) : lock(refresh_mutex, path) {}
};

RefreshLock::RefreshLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
RefreshLock::RefreshLock(RefreshLock&& other) noexcept = default;
RefreshLock::~RefreshLock() = default;

// Blocks until any other refresh, in this process or another, has released the lock. The stored
// session may have changed during that wait.
Result<RefreshLock> RefreshLock::acquire(const std::string& folder) {
    if (auto error = ensure_cloud_folder(folder)) return save_failure(*error).error();
    auto held = std::make_unique<Held>(cloud_folder(folder) + "/refresh.lock");
    if (held->lock.error()) return save_failure(*held->lock.error()).error();
    return RefreshLock(std::move(held));
}

std::int64_t unix_secs_of(std::chrono::system_clock::time_point when) {
    auto since = when.time_since_epoch();
    if (since.count() < 0) return 0;
    // The cast drops the fraction: 1.9 s after the epoch gives 1.
    return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

std::int64_t unix_now_secs() { return unix_secs_of(std::chrono::system_clock::now()); }

json profile_to_json(const CachedProfile& profile) {
    json out = json::object();
    out["sub"] = profile.sub;
    out["name"] = optional_value(profile.name);
    out["email"] = optional_value(profile.email);
    out["picture"] = optional_value(profile.picture);
    return out;
}

}  // namespace cloud
