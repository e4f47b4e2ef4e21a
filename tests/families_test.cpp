/*
 * Named operations such as `fs|mkdir` are driven here through `app::route_call`, and the tests
 * check the exact answer or error text along with what changed on disk. Desktop work ends in a
 * fake that logs requests and replies with preset choices, while file work runs against a scratch
 * folder. A second fixture skips the routing and calls the write and copy functions directly to
 * pin down modes, links and leftovers. Expected errors carry Linux error numbers and wording. One
 * test needs the right to mount a tmpfs, another needs a user other than root, and each skips
 * itself otherwise.
 */
#include "app/router.hpp"
#include "families/families.hpp"
#include "families/files.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

using app::json;
using testing_support::InlineTasks;
using testing_support::RecordingShell;
using testing_support::ScratchDir;

namespace fs = std::filesystem;

namespace {

/// The desktop, which cannot run without a display: records what it was asked and answers what
/// the test says the user chose.
struct FakeDesktop : families::Desktop {
    // One log shared by the opener and window operations, in call order. Tests compare it whole,
    // so an extra, missing or reordered call fails. Dialog requests go to the `last_` fields
    // instead.
    std::vector<std::string> calls;
    // Stays empty until a dialog is requested, which lets a test tell "never shown" from "shown
    // with default values". The two pickers below work the same way.
    std::optional<families::MessageBox> last_box;
    std::optional<families::OpenPicker> last_open;
    std::optional<families::SavePicker> last_save;
    bool confirm = true;
    // An empty list stands for a cancelled dialog. The open picker hands over the whole list, the
    // save picker its first entry.
    std::vector<std::string> chosen;
    // Shared by `open_url` and `reveal_item`; no value means the launch worked. A test that sets
    // it must reset it before it expects either one to succeed.
    std::optional<std::string> launch_error;
    families::WindowState state;

    // `done` runs before this returns, as in the other callbacks here, so the answer is there by
    // the time the fixture's `call` checks for it.
    void show_message(const families::MessageBox& box, std::function<void(bool)> done) override {
        last_box = box;
        done(confirm);
    }
    void pick_open(const families::OpenPicker& p, std::function<void(std::vector<std::string>)> done) override {
        last_open = p;
        done(chosen);
    }
    void pick_save(const families::SavePicker& p, std::function<void(std::optional<std::string>)> done) override {
        last_save = p;
        // The empty check has to come first, since `front()` on an empty vector is undefined.
        done(chosen.empty() ? std::nullopt : std::optional(chosen.front()));
    }
    void open_url(const std::string& url, std::function<void(std::optional<std::string>)> done) override {
        calls.push_back("open " + url);
        done(launch_error);
    }
    void reveal_item(const std::string& path, std::function<void(std::optional<std::string>)> done) override {
        calls.push_back("reveal " + path);
        done(launch_error);
    }
    void close_window() override { calls.push_back("close"); }
    void minimize_window() override { calls.push_back("minimize"); }
    void toggle_maximize() override { calls.push_back("toggle_maximize"); }
    void start_dragging() override { calls.push_back("start_dragging"); }
    void set_fullscreen(bool on) override { calls.push_back(on ? "fullscreen on" : "fullscreen off"); }
    void set_title(const std::string& title) override { calls.push_back("title " + title); }
    families::WindowState window_state() const override { return state; }
};

// Binary mode and stream iterators keep every byte, zeros included. A path that cannot be opened
// also gives an empty string, the same result as an empty file.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists names without following links, so a dangling link shows up too. Comparing the whole set is
// how the tests notice a temporary file left behind.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

// Follows links, so a link reports its target's mode. The mask drops the file type bits: a regular
// file's 0100640 becomes 0640. If `stat` fails the expectation is recorded and the zeroed struct
// gives 0.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// GoogleTest builds a new fixture for each test, so folders and logs start empty. Members
// initialise in declaration order and each relies on earlier ones: `root` needs `scratch`, `home`
// needs `root`, `families` needs `folders`, `home` and `desktop`, and `env` needs `families`.
// Reordering them would read members that do not exist yet.
struct Families : ::testing::Test {
    ScratchDir scratch;
    std::string root = scratch.path.string();
    std::string home = root + "/home";
    families::ScopeFolders folders = testing_support::scope_folders(home, root);
    RecordingShell shell;
    InlineTasks tasks;
    FakeDesktop desktop;
    families::Families families{folders, home, desktop};
    app::LaunchInfo launch{{"/usr/bin/zuvra-markdown"}, "/"};
    app::DispatchEnv env{shell, tasks, launch, &families};

    // `docs` has to exist up front because a write does not create missing parents. The
    // `webkitgtk` folder is the web view profile that the scope test expects to be refused and
    // left in place.
    void SetUp() override {
        fs::create_directories(folders.app_local_data + "/webkitgtk");
        fs::create_directories(home + "/docs");
    }

    // By default the call carries a byte part that is present but empty. Passing `std::nullopt`
    // sends none at all, which `fs|write_file` treats as an error.
    app::Answer call(const std::string& name, json args = json::object(),
                     std::optional<std::vector<std::uint8_t>> bytes = std::vector<std::uint8_t>{}) {
        // The reply callback captures these locals by reference, so it has to run before
        // `route_call` returns. That holds while the tasks and the fake desktop finish their work
        // inside the call.
        std::optional<app::Answer> answer;
        int replies = 0;
        app::route_call(app::Call{name, std::move(args), std::move(bytes)}, [&](app::Answer a) {
            ++replies;
            answer = std::move(a);
        }, env);
        // Exactly one reply is required: 0 would leave the page waiting, 2 would answer it twice.
        // The fallback below lets a test with no reply fail on its text instead of reading an
        // empty optional.
        EXPECT_EQ(replies, 1) << name;
        return answer.value_or(app::Answer::failure("<no answer>"));
    }

    // For calls that should succeed. A failure is recorded with its error text but does not stop
    // the test, so later lines still run on whatever value the answer holds.
    json value(const std::string& name, json args = json::object()) {
        app::Answer answer = call(name, std::move(args));
        EXPECT_TRUE(answer.ok()) << name << ": " << answer.error_text();
        return answer.value;
    }
};

// --- the grant ---------------------------------------------------------------------------------

TEST_F(Families, TheGrantRefusesBeforeArgumentsAreLookedAt) {
    // Two kinds of refusal are told apart: operations that are known but not granted say "not
    // allowed by ACL", and names that match nothing say "not found". Matching is exact, so
    // `FS|exists` and `fs|exists|` are unknown even though `fs|exists` works.
    const std::pair<std::string, std::string> cases[] = {
        {"window|show", "Command window|show not allowed by ACL"},
        {"window|hide", "Command window|hide not allowed by ACL"},
        {"window|set_size", "Command window|set_size not allowed by ACL"},
        {"opener|open_path", "Command opener|open_path not allowed by ACL"},
        {"fs|watch", "Command fs|watch not allowed by ACL"},
        {"window|fly", "Command window|fly not found"},
        {"fs|read_text", "Command fs|read_text not found"},
        {"FS|exists", "Command FS|exists not found"},
        {"fs|exists|", "Command fs|exists| not found"},
        {"|", "Command | not found"},
        {"shell|execute", "Command shell|execute not found"},
    };
    for (const auto& [name, text] : cases) {
        // The stray `bogus` argument is there to show the order of checks: the answer is about the
        // grant, not about invalid args.
        EXPECT_EQ(call(name, json{{"bogus", 1}}).error_text(), text) << name;
    }
    EXPECT_EQ(families::grant_of("window|show"), families::Grant::Refused);
    EXPECT_EQ(families::grant_of("window|set_title"), families::Grant::Granted);
    EXPECT_EQ(families::grant_of("window|fly"), families::Grant::Unknown);
    // A refused call must stop before it has any effect, so neither the desktop nor the task
    // runner may have been touched.
    EXPECT_TRUE(desktop.calls.empty());
    EXPECT_EQ(tasks.spawned, 0);
}

TEST_F(Families, BackendCommandsStillReachTheDispatcher) {
    // Names without a bar pass by the families and reach the ordinary command dispatcher, whose
    // "not found" text has the same form.
    EXPECT_EQ(value("app_version"), "0.1.7");
    EXPECT_EQ(call("nope_command").error_text(), "Command nope_command not found");
}

TEST_F(Families, ArgumentErrorsNameKeyOperationAndDetail) {
    // The cases cover a wrong type, a missing key, an unknown variant, a nested list of the wrong
    // shape and an unknown base folder. Each message names the key and the full operation, and a
    // missing key repeats the operation in its detail.
    const std::tuple<std::string, json, std::string> cases[] = {
        {"fs|mkdir", json{{"path", 5}},
         "invalid args `path` for command `fs|mkdir`: invalid type: integer `5`, expected a string"},
        {"fs|mkdir", json{{"path", home + "/x"}, {"recursive", "yes"}},
         "invalid args `recursive` for command `fs|mkdir`: invalid type: string \"yes\", expected a boolean"},
        {"fs|write_text_file", json{{"path", home + "/a.md"}},
         "invalid args `contents` for command `fs|write_text_file`: command fs|write_text_file missing required key contents"},
        {"dialog|message", json{{"message", "m"}, {"kind", "fatal"}},
         "invalid args `kind` for command `dialog|message`: unknown variant `fatal`, expected one of `info`, `warning`, `error`"},
        {"dialog|open", json{{"filters", json::array({json{{"name", "Markdown"}}})}},
         "invalid args `filters` for command `dialog|open`: every filter needs an `extensions` sequence"},
        {"window|set_fullscreen", json::object(),
         "invalid args `fullscreen` for command `window|set_fullscreen`: command window|set_fullscreen missing required key fullscreen"},
        {"path|resolve_directory", json{{"directory", "desktop"}},
         "invalid args `directory` for command `path|resolve_directory`: unknown base folder `desktop`"},
    };
    for (const auto& [name, args, text] : cases) EXPECT_EQ(call(name, args).error_text(), text) << name;
    // The second case has a usable path and a bad `recursive`. The folder must not appear, so all
    // arguments have to be read before the work begins.
    EXPECT_FALSE(fs::exists(home + "/x"));
    // Both dialogs had a bad argument, so neither may have been shown to the user.
    EXPECT_FALSE(desktop.last_box || desktop.last_open);
}

// --- the file-system family -------------------------------------------------------------------

TEST_F(Families, DocumentsAreWrittenAndReadOnTheWorkerPool) {
    // The space and the non-ASCII characters check that the name passes unchanged from JSON to the
    // file system.
    const std::string doc = home + "/docs/笔记 1.md";
    EXPECT_EQ(value("fs|exists", {{"path", doc}}), false);
    EXPECT_EQ(value("fs|write_text_file", {{"path", doc}, {"contents", "# 标题\n"}}), nullptr);
    EXPECT_EQ(read_all(doc), "# 标题\n");
    EXPECT_EQ(value("fs|read_text_file", {{"path", doc}}), "# 标题\n");
    EXPECT_EQ(value("fs|exists", {{"path", doc}}), true);

    // Uses `call` because the content arrives in the answer's `bytes`, not in its JSON `value`.
    app::Answer bytes = call("fs|read_file", {{"path", doc}});
    ASSERT_EQ(bytes.kind, app::Answer::Kind::Bytes);
    EXPECT_EQ(std::string(bytes.bytes.begin(), bytes.bytes.end()), "# 标题\n");

    // Zero bytes and 0xff would be cut short or refused if this content were handled as text at
    // some point.
    const std::vector<std::uint8_t> image{0x89, 'P', 'N', 'G', 0, 0xff, 0};
    EXPECT_TRUE(call("fs|write_file", {{"path", home + "/docs/a.png"}}, image).ok());
    EXPECT_EQ(read_all(home + "/docs/a.png"), std::string(image.begin(), image.end()));

    json info = value("fs|stat", {{"path", doc}});
    EXPECT_EQ(info["isFile"], true);
    EXPECT_EQ(info["isDirectory"], false);
    // Size counts bytes, not characters: "# " is 2, the two Chinese characters take 3 each, and
    // the newline is 1, so 2 + 6 + 1 = 9.
    EXPECT_EQ(info["size"], 9);
    EXPECT_GT(info["mtime"].get<std::int64_t>(), 0);
    // Seven calls were made above: two `exists`, two writes, two reads and one `stat`. The bound
    // asks for a task for each and leaves room for a call that uses more than one.
    EXPECT_GE(tasks.spawned, 7);
}

TEST_F(Families, ACreatedFileNeverReplacesAnother) {
    const std::string image = home + "/docs/image.png";
    // The two images differ only in the last byte, so reading the file back shows which write won.
    const std::vector<std::uint8_t> first{0x89, 'P', 'N', 'G', 1}, second{0x89, 'P', 'N', 'G', 2};
    EXPECT_TRUE(call("fs|write_file", {{"path", image}, {"createNew", true}}, first).ok());
    EXPECT_EQ(call("fs|write_file", {{"path", image}, {"createNew", true}}, second).error_text(),
              "failed to create " + image + ": File exists (os error 17)");
    EXPECT_EQ(read_all(image), std::string(first.begin(), first.end()));

    // A dangling link takes the name too: creating through it would write somewhere else.
    fs::create_symlink(home + "/docs/elsewhere.png", home + "/docs/link.png");
    EXPECT_FALSE(call("fs|write_file", {{"path", home + "/docs/link.png"}, {"createNew", true}}, first).ok());
    // Looks at the link's target, which must not have been created through the link.
    EXPECT_FALSE(fs::exists(home + "/docs/elsewhere.png"));

    // `createNew` does not make missing parents; the system error for the folder comes back with
    // the full path of the file.
    EXPECT_EQ(call("fs|write_file", {{"path", home + "/docs/missing/a.png"}, {"createNew", true}}, first).error_text(),
              "failed to create " + home + "/docs/missing/a.png: No such file or directory (os error 2)");
    EXPECT_EQ(call("fs|write_file", {{"path", image}, {"createNew", "yes"}}, first).error_text(),
              "invalid args `createNew` for command `fs|write_file`: invalid type: string \"yes\", expected a boolean");
    // The scope check applies to `createNew` as well, and its text differs from that of a failed
    // create.
    EXPECT_EQ(call("fs|write_file", {{"path", "/etc/zuvra.png"}, {"createNew", true}}, first).error_text(),
              "forbidden path: /etc/zuvra.png");
    // None of the refused calls may leave a partial or temporary file. `link.png` is listed
    // because the link itself is still there, although its target does not exist.
    EXPECT_EQ(names_in(home + "/docs"), (std::set<std::string>{"image.png", "link.png"}));
}

TEST_F(Families, StatTellsWhetherTwoPathsNameOneFile) {
    scratch.file("home/docs/one.md", "1");
    scratch.file("home/docs/two.md", "2");
    // A hard link is a second name for the same inode, so both names must report the same
    // identity.
    fs::create_hard_link(home + "/docs/one.md", home + "/docs/one-again.md");
    auto id = [&](const std::string& name) {
        json info = value("fs|stat", {{"path", home + "/docs/" + name}});
        // An inode number is unique only within one device, so the two values have to be compared
        // as a pair.
        return std::pair{info["dev"].get<std::uint64_t>(), info["ino"].get<std::uint64_t>()};
    };
    EXPECT_EQ(id("one.md"), id("one-again.md"));
    EXPECT_NE(id("one.md"), id("two.md"));
}

TEST_F(Families, FoldersAreMadeListedMovedAndRemoved) {
    const std::string assets = home + "/docs/a.assets/deep";
    EXPECT_FALSE(call("fs|mkdir", {{"path", assets}}).ok());  // the parent is missing
    EXPECT_TRUE(call("fs|mkdir", {{"path", assets}, {"recursive", true}}).ok());
    EXPECT_TRUE(call("fs|mkdir", {{"path", assets}, {"recursive", true}}).ok());  // exists: fine
    scratch.file("home/docs/b.md", "b");
    fs::create_symlink(home + "/docs/a.assets", home + "/docs/link");

    // JSON arrays compare in order, so this also requires the entries sorted by name. The link
    // reports its target's kind, `isDirectory` true, and is marked as a link besides.
    EXPECT_EQ(value("fs|read_dir", {{"path", home + "/docs"}}),
              json::parse(R"([
                {"name": "a.assets", "isDirectory": true, "isFile": false, "isSymlink": false},
                {"name": "b.md", "isDirectory": false, "isFile": true, "isSymlink": false},
                {"name": "link", "isDirectory": true, "isFile": false, "isSymlink": true}])"));

    EXPECT_TRUE(call("fs|copy_file", {{"fromPath", home + "/docs/b.md"}, {"toPath", home + "/docs/c.md"}}).ok());
    // Moving `c.md` into the deep folder leaves a witness there: once the link is removed, the
    // file shows whether the folder behind it was touched.
    EXPECT_TRUE(call("fs|rename", {{"oldPath", home + "/docs/c.md"}, {"newPath", assets + "/c.md"}}).ok());
    EXPECT_EQ(read_all(assets + "/c.md"), "b");

    // Without `recursive` a folder that still has content is refused, so a plain remove cannot
    // delete a tree.
    EXPECT_EQ(call("fs|remove", {{"path", home + "/docs/a.assets"}}).error_text(),
              "failed to remove " + home + "/docs/a.assets: Directory not empty (os error 39)");
    EXPECT_TRUE(call("fs|remove", {{"path", home + "/docs/link"}}).ok());  // the link, not the folder
    EXPECT_TRUE(fs::exists(assets + "/c.md"));
    EXPECT_TRUE(call("fs|remove", {{"path", home + "/docs/a.assets"}, {"recursive", true}}).ok());
    // `c.md` was moved away and then went with the tree, and the link was removed on its own, so
    // only `b.md` is left.
    EXPECT_EQ(names_in(home + "/docs"), std::set<std::string>{"b.md"});
}

TEST_F(Families, AWriteWithoutItsBytePartIsRefusedAndTheFileKeepsItsBytes) {
    const std::string doc = home + "/docs/keep.md";
    std::ofstream(doc) << "precious";
    // `std::nullopt` leaves the byte part out altogether. The call must be refused before the file
    // is opened for writing, or the old content would already be gone.
    app::Answer bare = call("fs|write_file", {{"path", doc}}, std::nullopt);
    EXPECT_EQ(bare.error_text(),
              "invalid args `data` for command `fs|write_file`: command fs|write_file missing required byte part "
              "after the arguments");
    EXPECT_EQ(read_all(doc), "precious");
    // An empty byte part is a real request for an empty file.
    EXPECT_TRUE(call("fs|write_file", {{"path", doc}}, std::vector<std::uint8_t>{}).ok());
    EXPECT_EQ(read_all(doc), "");
}

TEST_F(Families, OnlyRegularFilesAreReadOrCopiedAndNothingWaitsOnAPipe) {
    const std::string fifo = home + "/docs/pipe.md";
    // Opening a FIFO for reading normally blocks until a writer opens it, so it stands for any
    // path that could hold up a worker. The test stops if it cannot be made, as the later checks
    // would then be about a missing file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string target = home + "/docs/copy.md";
    // Each of these blocked for ever on the open before; the answer now comes at once.
    EXPECT_EQ(call("fs|read_file", {{"path", fifo}}).error_text(), "failed to read " + fifo + ": not a regular file");
    EXPECT_EQ(call("fs|read_text_file", {{"path", fifo}}).error_text(),
              "failed to read " + fifo + ": not a regular file");
    EXPECT_EQ(call("fs|copy_file", {{"fromPath", fifo}, {"toPath", target}}).error_text(),
              "failed to copy " + fifo + ": not a regular file");
    // The source has to be checked before the destination is created, or a failed copy would leave
    // an empty file.
    EXPECT_FALSE(fs::exists(target));
    // A write aimed at the pipe replaces nothing and does not wait for a reader.
    EXPECT_EQ(call("fs|write_file", {{"path", fifo}}, std::vector<std::uint8_t>{'x'}).error_text(),
              "failed to write " + fifo + ": not a regular file");
    // Had the write put a regular file in place under this name, the pipe would be gone.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(Families, NamesThatAreNotUtf8NeverStandInForAnotherFile) {
    const std::string folder = home + "/docs/names";
    fs::create_directories(folder);
    // 0xff can never occur in valid UTF-8. Shown with the replacement character, this name would
    // read exactly like the one below.
    const std::string bad = folder + "/bad\xff.md";
    const std::string look_alike = folder + "/bad\xef\xbf\xbd.md";  // U+FFFD spelled out
    std::ofstream(bad) << "bytes of the bad name";
    std::ofstream(look_alike) << "bytes of the real U+FFFD name";

    json listing = value("fs|read_dir", {{"path", folder}});
    // Two files are on disk but one is listed. If the badly named one were shown under its
    // replaced name, opening or removing that entry would act on the other file. The test stops on
    // a wrong size because the next line indexes the array.
    ASSERT_EQ(listing.size(), 1u) << listing.dump();
    EXPECT_EQ(listing[0]["name"], "bad\xef\xbf\xbd.md");
    EXPECT_EQ(value("fs|read_text_file", {{"path", look_alike}}), "bytes of the real U+FFFD name");

    // Saving and removing by the listed name reach the look-alike only.
    EXPECT_TRUE(call("fs|write_text_file", {{"path", look_alike}, {"contents", "saved"}}).ok());
    EXPECT_TRUE(call("fs|remove", {{"path", look_alike}}).ok());
    EXPECT_EQ(read_all(bad), "bytes of the bad name");

    // A picked file whose path is not UTF-8 is refused rather than handed over as a stand-in.
    desktop.chosen = {bad};
    // The fake gives the same choice to both pickers, so open and save are each shown to make this
    // check.
    EXPECT_EQ(call("dialog|open", json::object()).error_text(), "the chosen path is not valid UTF-8 and cannot be opened");
    EXPECT_EQ(call("dialog|save", json::object()).error_text(), "the chosen path is not valid UTF-8 and cannot be opened");
}

TEST_F(Families, FailuresNameThePathAndTheSystemError) {
    const std::string missing = home + "/docs/missing.md";
    // The texts have a fixed pattern: the action, the path as it was sent, then the system's
    // message with its number. A rename names both paths.
    EXPECT_EQ(call("fs|read_text_file", {{"path", missing}}).error_text(),
              "failed to read " + missing + ": No such file or directory (os error 2)");
    EXPECT_EQ(call("fs|read_file", {{"path", home + "/docs"}}).error_text(),
              "failed to read " + home + "/docs: Is a directory (os error 21)");
    // A lone 0xe9 is "é" in Latin-1, but in UTF-8 it starts a three-byte sequence that never
    // follows. Reading as text reports this instead of replacing the byte.
    const std::string latin1 = scratch.file("home/docs/latin1.txt", "caf\xe9");
    EXPECT_EQ(call("fs|read_text_file", {{"path", latin1}}).error_text(),
              "failed to read " + latin1 + ": the file is not valid UTF-8");
    EXPECT_EQ(call("fs|rename", {{"oldPath", missing}, {"newPath", home + "/docs/b.md"}}).error_text(),
              "failed to rename " + missing + " to " + home + "/docs/b.md: No such file or directory (os error 2)");
}

TEST_F(Families, EveryPathArgumentIsCheckedAgainstTheScope) {
    const std::string doc = scratch.file("home/docs/a.md", "keep");
    const std::string profile = folders.app_local_data + "/webkitgtk";
    // The third column is the path that must be quoted, exactly as sent: relative paths stay
    // relative and `..` is not folded. Operations with two paths check both, so a good source does
    // not excuse a bad destination. `fs|exists` outside the scope is an error and not `false`, so
    // it reveals nothing about the file.
    const std::tuple<std::string, json, std::string> cases[] = {
        {"fs|write_text_file", json{{"path", "/usr/zuvra-e2e.md"}, {"contents", "x"}}, "/usr/zuvra-e2e.md"},
        {"fs|write_text_file", json{{"path", "docs/a.md"}, {"contents", "x"}}, "docs/a.md"},
        {"fs|read_text_file", json{{"path", profile + "/Local Storage"}}, profile + "/Local Storage"},
        {"fs|read_dir", json{{"path", home + "/docs/../.local/share/com.zuvra.markdown/webkitgtk"}},
         home + "/docs/../.local/share/com.zuvra.markdown/webkitgtk"},
        {"fs|exists", json{{"path", "/etc/passwd"}}, "/etc/passwd"},
        {"fs|copy_file", json{{"fromPath", "/etc/passwd"}, {"toPath", home + "/p"}}, "/etc/passwd"},
        {"fs|copy_file", json{{"fromPath", doc}, {"toPath", folders.resource + "/x"}}, folders.resource + "/x"},
        {"fs|rename", json{{"oldPath", doc}, {"newPath", "/etc/a.md"}}, "/etc/a.md"},
        // Moving or removing a tree would take the web view's profile with it.
        {"fs|rename", json{{"oldPath", folders.app_local_data}, {"newPath", home + "/moved"}}, folders.app_local_data},
        {"fs|remove", json{{"path", home}, {"recursive", true}}, home},
        {"fs|mkdir", json{{"path", "/usr/local/zuvra"}, {"recursive", true}}, "/usr/local/zuvra"},
    };
    for (const auto& [name, args, path] : cases) {
        EXPECT_EQ(call(name, args).error_text(), "forbidden path: " + path) << name;
    }
    // This file was the source of a refused copy and a refused rename and lay inside the tree of a
    // refused remove, so it shows that nothing ran before the check.
    EXPECT_EQ(read_all(doc), "keep");
    EXPECT_TRUE(fs::is_directory(profile));
    EXPECT_FALSE(fs::exists(home + "/p"));
    EXPECT_FALSE(fs::exists(home + "/moved"));
}

// --- atomic writes ----------------------------------------------------------------------------

struct AtomicWrite : ::testing::Test {
    ScratchDir scratch;
    std::string dir = scratch.path.string();

    // The span borrows `text`, which lives until the call returns. Using `size()` keeps embedded
    // zero bytes.
    static void write(const std::string& path, const std::string& text) {
        families::write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    // Gives the error text, or a marker when the write succeeds, so an unexpected success fails
    // the comparison too. Only `CommandError` is caught; another exception type would leave the
    // helper and fail the test.
    static std::string failure_of(const std::string& path, const std::string& text) {
        try {
            write(path, text);
        } catch (const app::CommandError& error) {
            return error.text;
        }
        return "<written>";
    }
};

TEST_F(AtomicWrite, KeepsTheModeOfAnExistingFileAndLeavesNoTemporaryFile) {
    const std::string path = scratch.file("notes.md", "old");
    ::chmod(path.c_str(), 0640);
    // With the common umask of 022 a fresh file would get 0644, so finding 0640 afterwards shows
    // that the mode was carried over from the old file.
    write(path, "new text");
    EXPECT_EQ(read_all(path), "new text");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"notes.md"});
}

TEST_F(AtomicWrite, ANewFileGetsTheUmaskMode) {
    // With this umask a new file should get 0666 with the bits of 027 cleared: group loses write,
    // others lose everything, giving 0640. The umask belongs to the whole process, so the previous
    // value is put back before the checks.
    mode_t previous = ::umask(027);
    write(dir + "/new.md", "x");
    ::umask(previous);
    EXPECT_EQ(mode_of(dir + "/new.md"), 0640u);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"new.md"});
}

TEST_F(AtomicWrite, WritesThroughALinkAndTheLinkStays) {
    fs::create_directories(dir + "/real");
    const std::string target = scratch.file("real/doc.md", "old");
    ::chmod(target.c_str(), 0600);
    // A relative target counts from the folder that holds the link, not from the working
    // directory. The next link is absolute and dangling, so both ways of resolving are covered.
    fs::create_symlink("real/doc.md", dir + "/doc.md");
    fs::create_symlink(dir + "/real/later.md", dir + "/dangling.md");
    write(dir + "/doc.md", "through");
    // A plain write creates the missing target of a dangling link, whereas `createNew` refuses the
    // same situation.
    write(dir + "/dangling.md", "created");
    EXPECT_TRUE(fs::is_symlink(dir + "/doc.md"));
    EXPECT_EQ(read_all(target), "through");
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_TRUE(fs::is_symlink(dir + "/dangling.md"));
    EXPECT_EQ(read_all(dir + "/real/later.md"), "created");
    // Listing the target's folder shows that no temporary file was left next to the real files
    // either.
    EXPECT_EQ(names_in(dir + "/real"), (std::set<std::string>{"doc.md", "later.md"}));
}

TEST_F(AtomicWrite, AFailedWriteChangesNothing) {
    // The inner folder makes the target non-empty, so any replacement or clean-up of it would show
    // in the listings below.
    fs::create_directories(dir + "/folder/inside");
    EXPECT_EQ(failure_of(dir + "/folder", "x"), "failed to write " + dir + "/folder: Is a directory (os error 21)");
    EXPECT_EQ(failure_of(dir + "/missing/a.md", "x"),
              "failed to write " + dir + "/missing/a.md: No such file or directory (os error 2)");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"folder"});
    EXPECT_EQ(names_in(dir + "/folder"), std::set<std::string>{"inside"});
}

TEST_F(AtomicWrite, AFullDiskLeavesTheOldFileWhole) {
    const std::string disk = dir + "/disk";
    fs::create_directories(disk);
    // A 64 KiB tmpfs gives a disk that is quick to fill without touching the real one. Mounting
    // usually needs root or a matching capability, hence the skip.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mounting a small disk needs privilege";
    }
    // Locals of the test body are destroyed before the fixture's members, so the disk is unmounted
    // before the scratch folder goes, also when the test leaves early. `MNT_DETACH` detaches the
    // mount even if something still uses it.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string path = disk + "/doc.md";
    write(path, "the old text");
    // 256 KiB is four times the size of the disk, so the write must run out of space partway. The
    // old text can only survive if it is not overwritten in place.
    const std::string text = failure_of(path, std::string(256 * 1024, 'x'));
    EXPECT_EQ(text, "failed to write " + path + ": No space left on device (os error 28)");
    EXPECT_EQ(read_all(path), "the old text");
    EXPECT_EQ(names_in(disk), std::set<std::string>{"doc.md"});
}

TEST_F(AtomicWrite, AReadOnlyFolderRefusesTheWrite) {
    // Root may write regardless of the folder's mode, so the expected refusal would never come.
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    // Only the folder loses its write bit; the file's own mode is left alone. The refusal
    // therefore shows that a write needs to add a name to the folder. The bit is given back
    // afterwards so that the folder's content can be deleted again.
    const std::string path = scratch.file("ro/doc.md", "old");
    ::chmod((dir + "/ro").c_str(), 0555);
    EXPECT_EQ(failure_of(path, "new"), "failed to write " + path + ": Permission denied (os error 13)");
    ::chmod((dir + "/ro").c_str(), 0755);
    EXPECT_EQ(read_all(path), "old");
    EXPECT_EQ(names_in(dir + "/ro"), std::set<std::string>{"doc.md"});
}

TEST_F(AtomicWrite, ACopyTakesTheSourceBytesAndMode) {
    // The explicit length of 12 is needed: the script line with its newline is 10 bytes, then come
    // a zero byte and `x`. Without it the string would end at the zero.
    const std::string from = scratch.file("a.sh", std::string("#!/bin/sh\n\0x", 12));
    ::chmod(from.c_str(), 0750);
    // At 24 bytes the old content is longer than the 12 being copied, so overwriting without
    // truncation would leave a tail.
    scratch.file("b.sh", "older and longer content");
    families::copy_file(from, dir + "/b.sh");
    EXPECT_EQ(read_all(dir + "/b.sh"), read_all(from));
    // A copy takes the source's mode even when the destination exists, unlike a plain write, which
    // keeps the mode already there.
    EXPECT_EQ(mode_of(dir + "/b.sh"), 0750u);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"a.sh", "b.sh"}));
}

TEST(Utf8, StrictDecodingRefusesMalformedSequences) {
    // The byte order mark is a separate literal because a hex escape takes every hex digit that
    // follows, and the `b` of "bom" is one. Among the refused cases, `c0 af` would decode to 0x2f,
    // `ed a0 80` to U+D800 and `f4 90 80 80` to U+110000, the first value past the limit.
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},
        {"中文 é 😀", true},
        {"\xef\xbb\xbf" "bom", true},
        {"caf\xe9", false},
        {"\xc0\xaf", false},          // overlong "/"
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\xe4\xb8", false},          // cut short
        {"\x80", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(families::is_valid_utf8(text), valid) << text;
}

// --- dialogs, opener, window, events, paths ---------------------------------------------------

TEST_F(Families, DialogsAnswerWhatTheUserChose) {
    desktop.confirm = false;
    // Declining is an ordinary answer of `false`, not an error.
    EXPECT_EQ(value("dialog|message", {{"message", "删除？"}, {"title", "确认"}, {"kind", "warning"},
                                       {"buttons", "yesNo"}, {"okLabel", "删除"}}),
              false);
    ASSERT_TRUE(desktop.last_box);
    EXPECT_EQ(desktop.last_box->kind, families::MessageKind::Warning);
    EXPECT_EQ(desktop.last_box->buttons, families::MessageButtons::YesNo);
    EXPECT_EQ(desktop.last_box->ok_label, "删除");
    EXPECT_EQ(desktop.last_box->title, "确认");

    desktop.chosen = {};
    // Cancelling gives null even with `multiple`, so the page can tell it apart from a list.
    EXPECT_EQ(value("dialog|open", {{"multiple", true}}), nullptr);
    desktop.chosen = {"/a.md", "/b.md"};
    EXPECT_EQ(value("dialog|open", {{"multiple", true}}), json::array({"/a.md", "/b.md"}));
    desktop.chosen = {"/a.md"};
    // With `multiple` a single choice is still an array; without it, as in the next call, the same
    // choice comes back as a bare string.
    EXPECT_EQ(value("dialog|open", {{"multiple", true}}), json::array({"/a.md"}));
    EXPECT_EQ(value("dialog|open", {{"title", "打开 Markdown 文件"},
                                    {"filters", json::array({json{{"name", "Markdown"}, {"extensions", {"md", "txt"}}}})},
                                    {"defaultPath", "/docs"}}),
              "/a.md");
    // The test stops here if no picker was recorded, since the following lines read through the
    // optional.
    ASSERT_TRUE(desktop.last_open);
    ASSERT_EQ(desktop.last_open->filters.size(), 1u);
    EXPECT_EQ(desktop.last_open->filters[0].extensions, (std::vector<std::string>{"md", "txt"}));
    EXPECT_EQ(desktop.last_open->default_path, "/docs");

    EXPECT_EQ(value("dialog|save", {{"defaultPath", "未命名.md"}}), "/a.md");
    desktop.chosen = {};
    EXPECT_EQ(value("dialog|save", json::object()), nullptr);
}

TEST_F(Families, TheOpenerOpensOnlyListedAddressesAndRevealsExistingItems) {
    EXPECT_EQ(value("opener|open_url", {{"url", "https://example.com"}}), nullptr);
    EXPECT_EQ(value("opener|open_url", {{"url", "mailto:a@example.com"}}), nullptr);
    // The address is refused before the desktop is asked, which is why it is missing from the call
    // log checked at the end.
    EXPECT_EQ(call("opener|open_url", {{"url", "file:///etc/passwd"}}).error_text(),
              "Not allowed to open url file:///etc/passwd");
    desktop.launch_error = "failed to open tel:1: no program";
    EXPECT_EQ(call("opener|open_url", {{"url", "tel:1"}}).error_text(), "failed to open tel:1: no program");
    // `reveal_item` answers with the same field, so it has to be cleared before the reveal below
    // can succeed.
    desktop.launch_error.reset();

    // The trailing `/./` is dropped on the way: the log below shows the plain folder path.
    EXPECT_EQ(value("opener|reveal_item_in_dir", {{"path", home + "/docs/./"}}), nullptr);
    EXPECT_EQ(call("opener|reveal_item_in_dir", {{"path", "docs"}}).error_text(),
              "failed to reveal docs: the path is not absolute");
    EXPECT_EQ(call("opener|reveal_item_in_dir", {{"path", home + "/gone"}}).error_text(),
              "failed to reveal " + home + "/gone: No such file or directory (os error 2)");
    // The `tel:` address is logged because its launch was tried and failed. The relative and the
    // missing path are absent, as both were refused before reaching the desktop.
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"open https://example.com", "open mailto:a@example.com",
                                                       "open tel:1", "reveal " + home + "/docs"}));
}

TEST_F(Families, WindowOperationsReachTheWindow) {
    for (const char* op : {"window|close", "window|minimize", "window|toggle_maximize", "window|start_dragging"})
        EXPECT_EQ(value(op), nullptr) << op;
    EXPECT_EQ(value("window|set_fullscreen", {{"fullscreen", true}}), nullptr);
    EXPECT_EQ(value("window|set_title", {{"title", "a.md - Zuvra Markdown"}}), nullptr);
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"close", "minimize", "toggle_maximize", "start_dragging",
                                                       "fullscreen on", "title a.md - Zuvra Markdown"}));
    // Set after `families` was built, so the operations must read the state at the time of each
    // call. The second flag is the one that differs, and `is_minimized` is the only query expected
    // to be false.
    desktop.state = {true, false, true, true, "t", 1600, 1000, 2};
    EXPECT_EQ(value("window|is_maximized"), true);
    EXPECT_EQ(value("window|is_minimized"), false);
    EXPECT_EQ(value("window|is_fullscreen"), true);
    EXPECT_EQ(value("window|is_focused"), true);
    EXPECT_EQ(value("window|title"), "t");
    // The size comes back as 1600 by 1000 although the scale factor is 2: it is passed on without
    // being scaled.
    EXPECT_EQ(value("window|inner_size"), json::parse(R"({"width": 1600, "height": 1000})"));
    EXPECT_EQ(value("window|scale_factor"), 2);
}

TEST_F(Families, EventsFromThePageAreBroadcastBackToIt) {
    EXPECT_EQ(value("event|emit", {{"event", "zuvra:ping"}, {"payload", {{"n", 1}}}}), nullptr);
    EXPECT_EQ(value("event|emit", {{"event", "tray:hint"}}), nullptr);
    ASSERT_EQ(shell.events.size(), 2u);
    EXPECT_EQ(shell.events[0].first, "zuvra:ping");
    EXPECT_EQ(shell.events[0].second, json::parse(R"({"n": 1})"));
    // An event sent without a payload arrives with null, not as an error.
    EXPECT_EQ(shell.events[1].second, nullptr);
    json first = value("event|listen", {{"event", "open-file"}});
    json second = value("event|listen", {{"event", "open-file"}});
    // Two listeners for the same event need different ids, or `unlisten` could not say which one
    // to drop.
    EXPECT_NE(first, second);
    EXPECT_EQ(value("event|unlisten", {{"event", "open-file"}, {"eventId", first}}), nullptr);
}

TEST_F(Families, PathOperations) {
    // Paths are worked out as text. Joining `/home/u/`, `docs`, an empty part and `../a.md` skips
    // the empty part, and `..` cancels `docs`, giving `/home/u/a.md`. A `..` with nothing left to
    // cancel stays in a relative path but vanishes at the root, so `/../x` is `/x`. An empty
    // result becomes `.`. An extension starts at the last dot of the final name, and a leading dot
    // does not count, so `.bashrc` has none.
    const std::tuple<std::string, json, json> cases[] = {
        {"path|join", json{{"paths", {"/home/u/", "docs", "", "../a.md"}}}, "/home/u/a.md"},
        {"path|join", json{{"paths", {"a", "..", ".."}}}, ".."},
        {"path|join", json{{"paths", json::array()}}, "."},
        {"path|dirname", json{{"path", "/home/u/a.md"}}, "/home/u"},
        {"path|dirname", json{{"path", "/a"}}, "/"},
        {"path|dirname", json{{"path", "a.md"}}, "."},
        {"path|dirname", json{{"path", "/a/b//"}}, "/a"},
        {"path|basename", json{{"path", "/home/u/a.md"}}, "a.md"},
        {"path|basename", json{{"path", "/home/u/a.md"}, {"ext", ".md"}}, "a"},
        {"path|basename", json{{"path", "/home/u/"}}, "u"},
        {"path|basename", json{{"path", "/"}}, ""},
        {"path|extname", json{{"path", "/a/b.tar.gz"}}, ".gz"},
        {"path|extname", json{{"path", "/a/.bashrc"}}, ""},
        {"path|extname", json{{"path", "/a.d/b"}}, ""},
        {"path|normalize", json{{"path", "/a//b/./c/../d/"}}, "/a/b/d"},
        {"path|normalize", json{{"path", "/../x"}}, "/x"},
        {"path|normalize", json{{"path", ""}}, "."},
        {"path|is_absolute", json{{"path", "/a"}}, true},
        {"path|is_absolute", json{{"path", "a/b"}}, false},
        {"path|resolve_directory", json{{"directory", "appConfig"}, {"path", "x/../y.json"}},
         home + "/.config/com.zuvra.markdown/y.json"},
        {"path|resolve_directory", json{{"directory", "appLog"}}, home + "/.local/share/com.zuvra.markdown/logs"},
        {"path|resolve_directory", json{{"directory", "home"}}, home},
        {"app|name", json::object(), "ZuvraMarkdown"},
        {"app|version", json::object(), "0.1.7"},
        {"app|identifier", json::object(), "com.zuvra.markdown"},
    };
    for (const auto& [name, args, expected] : cases) EXPECT_EQ(value(name, args), expected) << name << " " << args;
    // These operations answer directly, with no task spawned, unlike the file-system calls.
    EXPECT_EQ(tasks.spawned, 0);
}

}  // namespace
