/*
 * Exercises the stored session file on a real file system, with each file test working in its own
 * scratch folder. The tests write through save_session or put raw text in place, then compare what
 * load_session and load_profile return with the bytes, modes and links found on disk. Later tests
 * cover the harder conditions: a link in the file's place, a writer killed during a save, and a
 * mount that turns read-only. Two closing tests check clock conversion and the choice of data
 * folder, the latter by changing the process environment and putting it back.
 */
#include "cloud/commands/session_store.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

// The missing id_token is deliberate: the exact-text test needs an absent optional to show that it
// is written as null.
cloud::Session sample_session() {
    return {"access-1", "refresh-1", std::nullopt, 1767225600, "openid profile email offline_access", "sid-9"};
}

cloud::CachedProfile sample_profile() { return {"u-1", "测试用户", std::nullopt, "https://x.example/p.png"}; }

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders with default modes and truncates an existing file, so one path can be
// reused from case to case.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The mask drops the file-type bits and keeps the permission, set-id and sticky bits, so a result
// can be compared with 0600 directly. stat follows links, and a failed call leaves the zeroed
// struct, which reads as mode 0.
unsigned mode_of(const fs::path& path) {
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(SessionFile, WithoutAFileEverythingReadsSignedOut) {
    ScratchDir dir;
    const std::string folder = (dir.path / "app").string();
    EXPECT_FALSE(cloud::load_session(folder));
    EXPECT_FALSE(cloud::load_profile(folder));
    // Signing out with nothing stored counts as success. The checks below also expect the private
    // folder to exist by then, although no session was ever saved.
    ASSERT_TRUE(cloud::clear_session(folder).ok());
    EXPECT_FALSE(fs::exists(cloud::session_file_path(folder)));
    EXPECT_TRUE(fs::is_directory(dir.path / "app" / "cloud"));
    EXPECT_EQ(mode_of(dir.path / "app" / "cloud"), 0700u);
}

TEST(SessionFile, SavedInItsWrittenFormWithPrivateModes) {
    ScratchDir dir;
    const std::string folder = dir.path.string();
    ASSERT_TRUE(cloud::save_session(folder, sample_session(), sample_profile()).ok());
    const fs::path file = cloud::session_file_path(folder);
    // Compared as exact text: member order, two-space indentation, nulls for absent values,
    // non-ASCII text left unescaped and no newline at the end. A change in any of these alters the
    // stored format.
    EXPECT_EQ(read_text(file), R"({
  "session": {
    "access_token": "access-1",
    "refresh_token": "refresh-1",
    "id_token": null,
    "expires_at": 1767225600,
    "scope": "openid profile email offline_access",
    "center_session_id": "sid-9"
  },
  "profile": {
    "sub": "u-1",
    "name": "测试用户",
    "email": null,
    "picture": "https://x.example/p.png"
  }
})");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    EXPECT_EQ(cloud::load_session(folder), sample_session());
    EXPECT_EQ(cloud::load_profile(folder), sample_profile());
    // A save goes through a temporary name beside the session file, and a successful one must
    // leave nothing under it.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << "temporary file left: " << entry.path();
    }
    // The same profile in compact form, with the member order kept.
    EXPECT_EQ(cloud::profile_to_json(sample_profile()).dump(),
              R"({"sub":"u-1","name":"测试用户","email":null,"picture":"https://x.example/p.png"})");
}

TEST(SessionFile, ReadingIsLenientAboutMembersAndStrictAboutValues) {
    const std::string good_session =
        R"("session":{"access_token":"a","refresh_token":null,"expires_at":5,"scope":"s"})";
    const std::string good_profile = R"("profile":{"sub":""})";
    struct Case {
        std::string text;
        bool session, profile;
    };
    // Both loaders read each text, because the file stands or falls as a whole. A missing or null
    // part only makes its own loader answer nothing, but a malformed part spoils its neighbour: a
    // session without expires_at next to a good profile gives false for both. Unknown members are
    // tolerated, while duplicate members, fractional or quoted times and trailing text are not;
    // trailing white space is.
    const Case cases[] = {
        {"{" + good_session + "," + good_profile + "}", true, true},
        {"{" + good_session + "}", true, false},
        {"{" + good_profile + "}", false, true},
        {R"({"session":null,"profile":null})", false, false},
        {"{}", false, false},
        {"", false, false},
        {"null", false, false},
        {"[]", false, false},
        {"not json", false, false},
        {R"({"extra":1,"session":{"access_token":"a","expires_at":5,"scope":"s","more":[1]},)" + good_profile + "}",
         true, true},
        {R"({"session":{"access_token":"a","scope":"s"},)" + good_profile + "}", false, false},  // no expires_at
        {R"({"session":{"access_token":"a","expires_at":1.5e9,"scope":"s"}})", false, false},
        {R"({"session":{"access_token":"a","expires_at":"5","scope":"s"}})", false, false},
        {R"({"session":{"access_token":"a","expires_at":-7,"scope":"s"}})", true, false},
        {R"({"session":{"access_token":"a","access_token":"b","expires_at":5,"scope":"s"}})", false, false},
        {"{" + good_profile + "," + good_profile + "}", false, false},
        {"{" + good_session + "} trailing", false, false},
        {"{" + good_session + "}\n  ", true, false},
        {R"({"session":"a token"})", false, false},
        {R"({"profile":{"sub":7}})", false, false},
    };
    ScratchDir dir;
    const std::string folder = dir.path.string();
    for (const auto& c : cases) {
        write_text(cloud::session_file_path(folder), c.text);
        EXPECT_EQ(cloud::load_session(folder).has_value(), c.session) << c.text;
        EXPECT_EQ(cloud::load_profile(folder).has_value(), c.profile) << c.text;
    }
    // The table only shows that a negative expiry loads; this confirms the number arrives as -7
    // and is not clamped to zero.
    write_text(cloud::session_file_path(folder), R"({"session":{"access_token":"a","expires_at":-7,"scope":"s"}})");
    EXPECT_EQ(cloud::load_session(folder)->expires_at, -7);
}

TEST(SessionFile, UnknownMembersAreDroppedByTheNextWrite) {
    ScratchDir dir;
    const std::string folder = dir.path.string();
    write_text(cloud::session_file_path(folder),
               R"({"x":1,"session":{"access_token":"a","expires_at":5,"scope":"s","y":2},"profile":null})");
    auto session = cloud::load_session(folder);
    ASSERT_TRUE(session);
    // The save writes from the typed session, which has no place for x or y, so whatever the
    // loader ignored is lost here. An absent refresh token comes back as an explicit null.
    ASSERT_TRUE(cloud::save_session(folder, *session, {"", {}, {}, {}}).ok());
    const std::string text = read_text(cloud::session_file_path(folder));
    EXPECT_EQ(text.find("\"x\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"y\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"refresh_token\": null"), std::string::npos) << text;
}

TEST(SessionFile, AFailedSaveSaysSoAndKeepsThePreviousFile) {
    ScratchDir dir;
    const std::string folder = dir.path.string();
    ASSERT_TRUE(cloud::save_session(folder, sample_session(), sample_profile()).ok());
    const std::string before = read_text(cloud::session_file_path(folder));

    cloud::Session not_utf8 = sample_session();
    // The byte 0xff cannot occur in valid UTF-8, so the values cannot be turned into JSON text and
    // the save must fail before the existing file is touched.
    not_utf8.access_token = "bad\xff";
    auto unwritable = cloud::save_session(folder, not_utf8, sample_profile());
    ASSERT_FALSE(unwritable.ok()) << "never \"{}\" reported as success";
    EXPECT_EQ(unwritable.error().display(), "网络请求失败：保存登录态失败：session values are not valid UTF-8");
    EXPECT_EQ(read_text(cloud::session_file_path(folder)), before);

    const fs::path blocked = dir.path / "blocked";
    // A regular file named cloud makes it impossible to create the folder of that name. Unlike a
    // permission change, this obstacle also stops a process running as root.
    write_text(blocked / "cloud", "a file where the folder belongs");
    auto no_folder = cloud::save_session(blocked.string(), sample_session(), sample_profile());
    ASSERT_FALSE(no_folder.ok());
    EXPECT_TRUE(no_folder.error().display().starts_with("网络请求失败：保存登录态失败：")) << no_folder.error().display();
}

TEST(SessionFile, ModesAreNarrowed) {
    ScratchDir dir;
    const std::string folder = dir.path.string();
    const fs::path cloud_dir = dir.path / "cloud";
    fs::create_directories(cloud_dir);
    // The modes are set with chmod because those given at creation depend on the umask of whoever
    // runs the tests.
    chmod(cloud_dir.c_str(), 0755);
    write_text(cloud_dir / "session.json", "{}");
    chmod((cloud_dir / "session.json").c_str(), 0644);

    ASSERT_TRUE(cloud::save_session(folder, sample_session(), sample_profile()).ok());
    EXPECT_EQ(mode_of(cloud_dir), 0700u);
    EXPECT_EQ(mode_of(cloud_dir / "session.json"), 0600u);
    EXPECT_EQ(cloud::load_session(folder), sample_session());
}

// A link in the session's place is never followed: it reads as signed out, and a save or a sign-out
// replaces the name itself, leaving whatever it pointed to as it was.
TEST(SessionFile, ALinkInItsPlaceIsReplacedNeverFollowed) {
    // Save and sign-out share one set of checks and differ only in whether a session file remains.
    // The lambdas capture nothing, so they convert to plain function pointers.
    const struct {
        const char* name;
        bool (*act)(const std::string& folder);
        bool session_file_left;
    } cases[] = {
        {"save", [](const std::string& f) { return cloud::save_session(f, sample_session(), sample_profile()).ok(); }, true},
        {"sign-out", [](const std::string& f) { return cloud::clear_session(f).ok(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string folder = dir.path.string();
        const fs::path cloud_dir = dir.path / "cloud";
        const fs::path victim = dir.path / "notes" / "diary.md";
        ScratchDir other;
        // A save into a second folder yields text that is known to load. With it as the link's
        // target, following the link would return a session, so the empty answer below can only
        // come from refusing the link, not from bad content.
        cloud::save_session(other.path.string(), sample_session(), sample_profile());
        const std::string session_elsewhere = read_text(other.path / "cloud/session.json");
        write_text(victim, session_elsewhere);  // even a target that reads as a session is not ours
        chmod(victim.c_str(), 0644);
        fs::create_directories(cloud_dir);
        fs::create_symlink(victim, cloud_dir / "session.json");

        EXPECT_EQ(cloud::load_session(folder), std::nullopt) << "a link reads as signed out";
        ASSERT_TRUE(c.act(folder));
        EXPECT_EQ(read_text(victim), session_elsewhere) << "the link's target is untouched";
        // A chmod through the link would have narrowed the target to 0600, so its mode is checked
        // as well as its text.
        EXPECT_EQ(mode_of(victim), 0644u);
        // is_symlink looks at the name itself while exists follows a link, so both are needed to
        // tell a replaced link from one still in place.
        EXPECT_FALSE(fs::is_symlink(cloud_dir / "session.json"));
        EXPECT_EQ(fs::exists(cloud_dir / "session.json"), c.session_file_left);
        if (c.session_file_left) {
            EXPECT_EQ(mode_of(cloud_dir / "session.json"), 0600u);
            EXPECT_EQ(cloud::load_session(folder), sample_session());
        }
    }
}

// A stored token that could not travel in its header (CR LF would add a header to every request,
// NUL would cut it short) makes the file unreadable: signed out, nothing of it sent.
TEST(SessionFile, TokensOutsideTheTokenAlphabetReadAsSignedOut) {
    // The values are spliced into JSON source text, so the doubled backslashes reach the parser as
    // escapes and become real control characters only after decoding. The last case is 16 * 1024 +
    // 1 = 16385 characters, refused for its length although each letter is allowed.
    const struct {
        const char* member;
        std::string value;
        bool readable;
    } cases[] = {
        {"access_token", "at-Abc_123.~+/=", true},
        {"access_token", "at\\r\\nX-Injected: 1", false},
        {"access_token", "at\\u0000tail", false},
        {"access_token", "two words", false},
        {"access_token", "", false},
        {"access_token", "caf\\u00e9", false},
        {"refresh_token", "rt;other=1", false},
        {"refresh_token", "rt\\n", false},
        {"center_session_id", "sid\\r\\nCookie: x", false},
        {"center_session_id", "sid,2", false},
        {"access_token", std::string(16 * 1024 + 1, 'a'), false},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters so that the 16385-character case does not flood a failure message.
        SCOPED_TRACE(std::string(c.member) + " = " + c.value.substr(0, 40));
        ScratchDir dir;
        std::string session = R"({"access_token": "a", "refresh_token": "r", "expires_at": 1, "scope": "s", "center_session_id": "c"})";
        const std::string needle = "\"" + std::string(c.member) + "\": \"";
        // Position just after the opening quote of the chosen value. The replacement runs to the
        // next quote, so for access_token only the single letter a is exchanged and the other
        // members stay valid.
        const auto at = session.find(needle) + needle.size();
        session.replace(at, session.find('"', at) - at, c.value);
        write_text(dir.path / "cloud/session.json", R"({"session": )" + session + "}");
        EXPECT_EQ(cloud::load_session(dir.path.string()).has_value(), c.readable);
    }
}

// A writer killed at any point of a save leaves the old session or the new one, never a torn file.
TEST(SessionFile, KillMidSaveLeavesAReadableSession) {
    ScratchDir dir;
    const std::string folder = dir.path.string();
    cloud::Session first = sample_session(), second = sample_session();
    second.access_token = std::string(2000, 'b');  // bigger than one write of the old one
    ASSERT_TRUE(cloud::save_session(folder, first, sample_profile()).ok());

    // Each round kills a fresh writer, and the file it leaves behind is the starting point of the
    // next round.
    for (int round = 0; round < 25; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            // The child loops until it is killed and never returns into the test framework, so it
            // cannot run the parent's clean-up and delete the shared scratch folder.
            for (long i = 0;; ++i) {
                cloud::save_session(folder, i % 2 ? first : second, sample_profile());
                // The byte is sent after save number round % 5, counted from zero. In round 7 that
                // is i = 2, so three saves are done and the kill lands somewhere in the work that
                // follows. The cast only silences the unused-result warning.
                if (i == round % 5) (void)!write(ready[1], "x", 1);
            }
        }
        // With the parent's copy of the write end closed, a child that dies early ends the read
        // with 0 instead of leaving it blocked for good.
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        kill(child, SIGKILL);
        // Waiting for the child to be gone ensures that no writer is active while the file is
        // read.
        waitpid(child, nullptr, 0);
        auto left = cloud::load_session(folder);
        ASSERT_TRUE(left.has_value()) << "round " << round << ": " << read_text(cloud::session_file_path(folder));
        EXPECT_TRUE(*left == first || *left == second);
        EXPECT_EQ(mode_of(cloud::session_file_path(folder)), 0600u);
    }
    // The kill may have left a temporary file behind, and it must not block the next save or
    // survive it.
    ASSERT_TRUE(cloud::save_session(folder, first, sample_profile()).ok()) << "a left-over temporary is reused";
    EXPECT_FALSE(fs::exists(cloud::session_file_path(folder) + ".tmp"));
}

// Sign-out must not report success while a session can still be read back.
TEST(SessionFile, ASignOutThatCannotRemoveTheSessionFails) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a read-only mount";
    ScratchDir dir;
    const std::string folder = (dir.path / "mnt").string();
    fs::create_directories(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs mount here";
    ASSERT_TRUE(cloud::save_session(folder, sample_session(), sample_profile()).ok());
    // On a read-only mount the session can still be read but not unlinked. Clearing permission
    // bits would not do, since this part runs as root and root ignores them.
    ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    auto cleared = cloud::clear_session(folder);
    const bool still_there = cloud::load_session(folder).has_value();
    // Both answers are taken before the unmount, and the unmount comes before the assertions: a
    // failed ASSERT returns at once and would leave the mount inside the scratch folder.
    // MNT_DETACH detaches it even if something still holds it open.
    umount2(folder.c_str(), MNT_DETACH);
    EXPECT_TRUE(still_there);
    ASSERT_FALSE(cleared.ok());
    EXPECT_TRUE(cleared.error().display().starts_with("网络请求失败：清除登录态失败：")) << cleared.error().display();

    // The counterpart on an ordinary folder, where the same call succeeds and the file is gone.
    ScratchDir plain;
    ASSERT_TRUE(cloud::save_session(plain.path.string(), sample_session(), sample_profile()).ok());
    ASSERT_TRUE(cloud::clear_session(plain.path.string()).ok());
    EXPECT_FALSE(fs::exists(cloud::session_file_path(plain.path.string())));
}

TEST(SessionFile, UnixSeconds) {
    using namespace std::chrono;
    // 1900 ms is cut to 1 second rather than rounded to 2. Times before 1970 become 0, even for a
    // single millisecond.
    EXPECT_EQ(cloud::unix_secs_of(system_clock::time_point(milliseconds(1900))), 1);
    EXPECT_EQ(cloud::unix_secs_of(system_clock::time_point(seconds(-86400 * 200))), 0) << "a clock set to 1969";
    EXPECT_EQ(cloud::unix_secs_of(system_clock::time_point(milliseconds(-1))), 0);
    EXPECT_GT(cloud::unix_now_secs(), 1700000000);
}

TEST(SessionFile, FoldersFollowTheXdgRule) {
    const char* saved_config = std::getenv("XDG_CONFIG_HOME");
    const char* saved_data = std::getenv("XDG_DATA_HOME");
    // Copied before the first setenv, which may invalidate the pointers returned by getenv.
    const std::string config_before = saved_config ? saved_config : "";
    const std::string data_before = saved_data ? saved_data : "";

    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    setenv("XDG_DATA_HOME", "/x/data", 1);
    // Both folders come from the data variable; the configuration variable is set to a different
    // path to prove that it has no influence.
    EXPECT_EQ(*cloud::resolve_app_data_dir(), "/x/data/com.zuvra.markdown");
    EXPECT_EQ(*cloud::resolve_local_data_dir(), "/x/data/com.zuvra.markdown");
    unsetenv("XDG_CONFIG_HOME");
    // An empty variable counts as unset, so the path falls back to .local/share under the home
    // folder.
    setenv("XDG_DATA_HOME", "", 1);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(*cloud::resolve_app_data_dir(), home + "/.local/share/com.zuvra.markdown");
        EXPECT_EQ(*cloud::resolve_local_data_dir(), home + "/.local/share/com.zuvra.markdown");
    }

    // The configuration variable was already removed above, so it needs restoring only if it had a
    // value. The data variable is still set to an empty string and has to be removed when it was
    // absent before.
    if (saved_config) setenv("XDG_CONFIG_HOME", config_before.c_str(), 1);
    if (saved_data) setenv("XDG_DATA_HOME", data_before.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

}  // namespace
