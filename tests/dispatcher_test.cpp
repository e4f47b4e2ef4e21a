/*
 * Sends named commands with JSON arguments through app::route_call and checks the single answer
 * that comes back, along with what reached the shell and which queue ran the work. The fixture's
 * env ties together a shell that records its calls, a task runner that counts what it is given,
 * the launch data and the scratch scope. Its call helper passes a command in and returns the
 * answer directly, so a test reads as call, answer, recorded effects. Commands that look for a
 * sign-in find their folder through XDG_DATA_HOME, so tests that depend on it point the variable
 * at a scratch folder first.
 */
#include "app/dispatcher.hpp"
#include "app/router.hpp"
#include "app/window_state.hpp"
#include "cloud/commands/session_store.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

using app::json;
using testing_support::InlineTasks;
using testing_support::RecordingShell;

namespace {

// env is built from the members above it and refers to them, so it must stay last. The recorder
// and the counter start empty in each test, and the checks on spawned and labels rely on that.
struct Dispatch : ::testing::Test {
    RecordingShell shell;
    InlineTasks tasks;
    app::LaunchInfo launch{{"/usr/bin/zuvra-markdown"}, "/"};
    testing_support::ScratchFamilies scope;
    app::DispatchEnv env{shell, tasks, launch, &scope.families};

    // Relies on the reply arriving before route_call returns: the callback captures locals by
    // reference and would outlive them otherwise. Replies are counted because a command must
    // answer exactly once; no reply at all becomes a failure with a text of its own, so the
    // caller's comparison fails clearly.
    app::Answer call(const std::string& name, json args = json::object()) {
        std::optional<app::Answer> answer;
        int replies = 0;
        app::route_call(app::Call{name, std::move(args), {}}, [&](app::Answer a) {
            ++replies;
            answer = std::move(a);
        }, env);
        EXPECT_EQ(replies, 1) << name;
        return answer.value_or(app::Answer::failure("<no answer>"));
    }
};

TEST_F(Dispatch, UnknownNamesAreNotFound) {
    // Near misses of real names: other letter case, one letter short, a suffix too many, and the
    // empty name. They show that names are compared whole and exactly.
    for (std::string name : {"nope_command", "STAT_FILES", "Stat_files", "stat_file", "", "a",
                             "cloud_sso_open_account_center_x", "app_versio"}) {
        auto answer = call(name);
        EXPECT_EQ(answer.error_text(), "Command " + name + " not found");
    }
    // An unknown name is answered at once, without a task.
    EXPECT_EQ(tasks.spawned, 0);
}

struct DecodeCase {
    const char* command;
    const char* args;
    const char* error;  // the whole answer text
};

TEST_F(Dispatch, ArgumentErrorsNameKeyCommandAndDetail) {
    // The frame names the key and the command, and the detail tells three cases apart: a missing
    // key, a wrong type, and a value out of range. For a u64, -1 is an integer outside the range
    // and so an "invalid value", while 1.0 and 1e3 are floating point and so an "invalid type",
    // whole number or not. Arguments given as an array hold no keys, so the first required one is
    // reported missing.
    const DecodeCase cases[] = {
        {"set_tray_locale", R"({"locale": 5})",
         "invalid args `locale` for command `set_tray_locale`: invalid type: integer `5`, expected a string"},
        {"set_tray_locale", R"({})",
         "invalid args `locale` for command `set_tray_locale`: command set_tray_locale missing required key locale"},
        {"set_tray_locale", R"({"locale": null})",
         "invalid args `locale` for command `set_tray_locale`: invalid type: null, expected a string"},
        {"stat_files", R"({"paths": "a"})",
         "invalid args `paths` for command `stat_files`: invalid type: string \"a\", expected a sequence"},
        {"stat_files", R"({"paths": ["a", 1]})",
         "invalid args `paths` for command `stat_files`: invalid type: integer `1`, expected a string"},
        {"search_in_folder", R"({"root": "/", "query": "q", "caseSensitive": false, "wholeWord": false, "useRegex": false})",
         "invalid args `maxResults` for command `search_in_folder`: command search_in_folder missing required key maxResults"},
        {"search_in_folder", R"({"root": "/", "query": "q", "caseSensitive": false, "wholeWord": false, "useRegex": false, "maxResults": null})",
         "invalid args `maxResults` for command `search_in_folder`: invalid type: null, expected u64"},
        {"search_in_folder", R"({"root": "/", "query": "q", "caseSensitive": false, "wholeWord": false, "useRegex": false, "maxResults": -1})",
         "invalid args `maxResults` for command `search_in_folder`: invalid value: integer `-1`, expected u64"},
        {"search_in_folder", R"({"root": "/", "query": "q", "caseSensitive": false, "wholeWord": false, "useRegex": false, "maxResults": 1.0})",
         "invalid args `maxResults` for command `search_in_folder`: invalid type: floating point `1.0`, expected u64"},
        {"search_in_folder", R"({"root": "/", "query": "q", "caseSensitive": false, "wholeWord": false, "useRegex": false, "maxResults": 1e3})",
         "invalid args `maxResults` for command `search_in_folder`: invalid type: floating point `1000.0`, expected u64"},
        {"search_in_folder", R"({"root": "/", "query": "q", "caseSensitive": "yes", "wholeWord": false, "useRegex": false, "maxResults": 0})",
         "invalid args `caseSensitive` for command `search_in_folder`: invalid type: string \"yes\", expected a boolean"},
        // The first failing argument ends the call; later ones are not looked at.
        {"search_in_folder", R"({"query": 3})",
         "invalid args `root` for command `search_in_folder`: command search_in_folder missing required key root"},
        {"cloud_download_doc", R"({"docKey": "k", "destPath": 5})",
         "invalid args `destPath` for command `cloud_download_doc`: invalid type: integer `5`, expected a string"},
        {"cloud_sso_login_password", R"({"account": "a"})",
         "invalid args `password` for command `cloud_sso_login_password`: command cloud_sso_login_password missing required key password"},
        {"cloud_upload_doc_v2", R"({"relPath": "a.md", "title": "a", "content": "", "docDir": []})",
         "invalid args `docDir` for command `cloud_upload_doc_v2`: invalid type: sequence, expected a string"},
        {"cloud_sso_login_sms", R"({"phone": "13800138000", "code": 246810})",
         "invalid args `code` for command `cloud_sso_login_sms`: invalid type: integer `246810`, expected a string"},
        {"cloud_sso_send_sms_code", R"({"phone": "13800138000"})",
         "invalid args `purpose` for command `cloud_sso_send_sms_code`: command cloud_sso_send_sms_code missing required key purpose"},
        {"cloud_sso_send_email_code", R"({"purpose": "login"})",
         "invalid args `email` for command `cloud_sso_send_email_code`: command cloud_sso_send_email_code missing required key email"},
        {"cloud_sso_wechat_status", R"({"state": null})",
         "invalid args `state` for command `cloud_sso_wechat_status`: invalid type: null, expected a string"},
        {"print_to_pdf", R"([1, 2])",
         "invalid args `path` for command `print_to_pdf`: command print_to_pdf missing required key path"},
    };
    for (const auto& c : cases) {
        // Parsed from text so that the forms 1.0 and 1e3 reach the decoder as floating point, as a
        // JSON message would bring them.
        auto answer = call(c.command, json::parse(c.args));
        EXPECT_FALSE(answer.ok()) << c.command << " " << c.args;
        EXPECT_EQ(answer.error_text(), c.error) << c.args;
    }
    // set_tray_locale is the command among these that fills labels when it runs.
    EXPECT_TRUE(shell.labels.empty()) << "a failed decode must not run the body";
}

TEST_F(Dispatch, MaxResultsZeroAndLargestIntegerDecode) {
    // A root that does not exist gives an empty result and not an error, so these calls depend on
    // the decoding of maxResults alone.
    const json empty = json::parse(R"({"matches":[],"truncated":false,"scanned_files":0,"incomplete":false})");
    json args = {{"root", "/nonexistent/zuvra-search-root"}, {"query", "q"}, {"caseSensitive", true},
                 {"wholeWord", false}, {"useRegex", false}, {"maxResults", 0}};
    EXPECT_EQ(call("search_in_folder", args).value, empty);
    // This is 2^64 - 1, the largest u64. A decoder that went through a signed 64-bit integer could
    // not hold it.
    args["maxResults"] = json::parse("18446744073709551615");
    EXPECT_EQ(call("search_in_folder", args).value, empty);
}

TEST_F(Dispatch, SearchesRunOnTheirOwnQueueAndFailWithTheExpressionText) {
    InlineTasks searches;
    // Set in this test alone, so that searches and other tasks are counted apart.
    env.searches = &searches;
    // "a(" is an error just when it is read as an expression: the parser reaches the end, offset
    // 2, with the group still open. With useRegex off below, the same query is plain text and
    // succeeds.
    json args = {{"root", "/nonexistent/zuvra-search-root"}, {"query", "a("}, {"caseSensitive", false},
                 {"wholeWord", false}, {"useRegex", true}, {"maxResults", 0}};
    EXPECT_EQ(call("search_in_folder", args).error_text(),
              "无效的搜索表达式：missing closing parenthesis at offset 2");
    args["useRegex"] = false;
    EXPECT_TRUE(call("search_in_folder", args).ok());
    // The refused expression counts as well, so it was turned down inside a search task and not
    // before one was started.
    EXPECT_EQ(searches.spawned, 2);
    EXPECT_EQ(tasks.spawned, 0);
}

/// A data folder of the test's own, so document commands never see a real sign-in.
struct ScratchDataHome {
    testing_support::ScratchDir dir;
    // Copied into a string before the constructor body changes the variable, because setenv may
    // invalidate the pointer that getenv returned.
    std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ScratchDataHome() { setenv("XDG_DATA_HOME", dir.path.c_str(), 1); }
    // Restores the variable before dir, a member, is destroyed. A variable that was set but empty
    // is removed, which comes to the same for XDG paths, where empty counts as unset.
    ~ScratchDataHome() {
        if (saved.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", saved.c_str(), 1);
    }
};

TEST_F(Dispatch, OptionalArgumentsAcceptMissingAndNull) {
    ScratchDataHome data;
    // Arguments are decoded before the command looks for a session, so "not signed in" proves that
    // decoding passed. The last row adds a key the command does not know, which is ignored.
    for (const char* args : {R"({"docKey": "k"})", R"({"docKey": "k", "destPath": null, "workspaceRoot": null})",
                             R"({"docKey": "k", "destPath": "/tmp/a.md", "unrelated": {"x": 1}})"}) {
        EXPECT_EQ(call("cloud_download_doc", json::parse(args)).error_text(), "尚未登录") << args;
    }
    // Gives the optional assetsJson as an array holding an object, and the call still gets as far
    // as the sign-in check.
    EXPECT_EQ(call("cloud_upload_doc_v2", json::parse(R"({"relPath": "a.md", "title": "a", "content": "",
        "assetsJson": [{"any": "value"}]})")).error_text(), "尚未登录");
}

TEST_F(Dispatch, DocumentCommandsRunAsTasks) {
    ScratchDataHome data;
    EXPECT_EQ(call("cloud_doc_key", {{"relPath", "Notes\\A.md"}}).value, "b33a8099b01219568f1660eb604d897c");
    EXPECT_EQ(call("cloud_content_sha", {{"content", ""}}).value,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(call("cloud_cache_dir").value, (data.dir.path / "com.zuvra.markdown" / "cloud-docs").string());
    // The scratch folder started out empty, so asking for the path also creates the directory.
    EXPECT_TRUE(std::filesystem::is_directory(data.dir.path / "com.zuvra.markdown" / "cloud-docs"));
    // Commands that need a sign-in, each with enough arguments to decode, so the missing session
    // is the first thing that can stop them.
    const std::map<std::string, json> signed_out = {
        {"cloud_list_docs", json::object()},
        {"cloud_quota", json::object()},
        {"cloud_delete_doc", {{"docKey", "k"}}},
        {"cloud_download_doc", {{"docKey", "k"}}},
        {"cloud_upload_doc_v2", {{"relPath", "a"}, {"title", "t"}, {"content", "c"}}},
        {"cloud_upload_doc", {{"relPath", "a"}, {"title", "t"}, {"content", "c"}, {"workspaceRoot", "/w"}}},
    };
    for (const auto& [name, args] : signed_out) EXPECT_EQ(call(name, args).error_text(), "尚未登录") << name;
    // Six commands from the map and the three calls above it make nine tasks. A refused sign-in
    // therefore still counts as a task.
    EXPECT_EQ(tasks.spawned, int(signed_out.size()) + 3);
    EXPECT_EQ(call("cloud_doc_key", {{"relPath", 5}}).error_text(),
              "invalid args `relPath` for command `cloud_doc_key`: invalid type: integer `5`, expected a string");
    // Here assetsJson is a string where the earlier test gave an array.
    EXPECT_EQ(call("cloud_upload_doc_v2", {{"relPath", "a"}, {"title", "t"}, {"content", "c"}, {"assetsJson", "[]"}})
                  .error_text(),
              "尚未登录") << "an assetsJson of any kind is accepted";
}

TEST_F(Dispatch, ShellCommandsAnswerOnTheMainThreadAndTheRestAsTasks) {
    // Fails with the recording shell but is still handed to the task runner, which sets the count
    // to 1; the checks after it look for any change from there.
    EXPECT_FALSE(call("print_to_pdf", {{"path", "/tmp/x.pdf"}}).ok());
    EXPECT_EQ(tasks.spawned, 1) << "print_to_pdf runs as a task";

    // search_in_folder belongs here because env.searches is not set in this test, and its call
    // leaves the count of tasks unchanged.
    const std::map<std::string, json> own = {
        {"stat_files", {{"paths", json::array()}}}, {"startup_file", json::object()},
        {"app_version", json::object()},           {"reveal_window", json::object()},
        {"set_tray_locale", {{"locale", "zh-CN"}}}, {"request_quit_command", json::object()},
        {"finish_quit", json::object()},           {"set_default_markdown_editor", json::object()},
        {"write_rich_clipboard", {{"html", "<b>x</b>"}, {"text", "x"}}},
        {"search_in_folder", {{"root", "/"}, {"query", ""}, {"caseSensitive", false}, {"wholeWord", false},
                              {"useRegex", false}, {"maxResults", 0}}},
    };
    for (const auto& [name, args] : own) EXPECT_TRUE(call(name, args).ok()) << name;
    EXPECT_EQ(tasks.spawned, 1) << "shell commands answer on the main thread";
    // The browser sign-in: without a desktop to open the browser on it fails before any traffic.
    EXPECT_EQ(call("cloud_login").error_text(), "网络请求失败：无法打开浏览器：no desktop to open it on");
    // Tested with their subsystems.
    const std::vector<std::string> cloud = {
        "check_app_update", "cloud_login", "print_to_pdf", "cloud_session", "cloud_me", "cloud_logout",
        "cloud_sso_login_password", "cloud_sso_login_email_code", "cloud_sso_login_sms",
        "cloud_sso_send_email_code", "cloud_sso_send_sms_code", "cloud_sso_wechat_qr",
        "cloud_sso_wechat_status", "cloud_sso_open_account_center", "cloud_list_docs",
        "cloud_download_doc", "cloud_upload_doc_v2", "cloud_upload_doc", "cloud_delete_doc",
        "cloud_quota", "cloud_doc_key", "cloud_content_sha", "cloud_cache_dir"};
    // Ten commands are called from the map and 23 are named in the list. A command added to either
    // one changes this number.
    EXPECT_EQ(own.size() + cloud.size(), 33u);
}

TEST_F(Dispatch, RichClipboardTakesBothFormsWithinItsBoundAndPassesRefusalsOn) {
    EXPECT_TRUE(call("write_rich_clipboard", {{"html", "<p style=\"margin:0\">标题</p>"}, {"text", "# 标题\n"}}).ok());
    // Each recorded entry pairs the HTML with the plain text, in that order and unchanged.
    const std::vector<std::pair<std::string, std::string>> offered = {{"<p style=\"margin:0\">标题</p>", "# 标题\n"}};
    EXPECT_EQ(shell.clipboard, offered);

    // Together the two forms may not pass 64 MiB; the clipboard is not touched then.
    const std::size_t bound = std::size_t{64} << 20;
    // The limit is on the sum and includes its end: 64 MiB - 1 of HTML and one byte of text make
    // exactly 64 MiB and pass. One more byte of HTML is refused.
    EXPECT_TRUE(call("write_rich_clipboard", {{"html", std::string(bound - 1, 'h')}, {"text", "t"}}).ok());
    EXPECT_EQ(call("write_rich_clipboard", {{"html", std::string(bound, 'h')}, {"text", "t"}}).error_text(),
              "复制的内容超过 64 MiB，未写入剪贴板");
    // The first call and the one at the limit. The refused one left no entry.
    EXPECT_EQ(shell.clipboard.size(), 2u);

    EXPECT_EQ(call("write_rich_clipboard", {{"html", "<b>x</b>"}}).error_text(),
              "invalid args `text` for command `write_rich_clipboard`: command write_rich_clipboard missing required key text");
    // From here on the shell itself refuses, and its text must reach the caller as it is, without
    // a prefix.
    shell.clipboard_refusal = "无法写入剪贴板";
    EXPECT_EQ(call("write_rich_clipboard", {{"html", "<b>x</b>"}, {"text", "x"}}).error_text(), "无法写入剪贴板");
    EXPECT_EQ(shell.clipboard.size(), 2u);
    EXPECT_EQ(tasks.spawned, 0) << "the clipboard belongs to the main thread";
}

TEST_F(Dispatch, SessionCommandsReadTheDataFolderOfTheEnvironment) {
    testing_support::ScratchDir data;
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv, which may invalidate the pointer. After that, saved just
    // tells whether the variable had been set.
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", data.path.c_str(), 1);
    // Having no session is a normal null answer for cloud_session, while cloud_me treats it as an
    // error.
    EXPECT_EQ(call("cloud_session").value, nullptr);
    EXPECT_EQ(call("cloud_me").error_text(), "尚未登录");
    EXPECT_EQ(call("cloud_logout").value, nullptr);
    // Signing out a second time, with nothing left to clear, succeeds in the same way.
    EXPECT_EQ(call("cloud_logout").value, nullptr);
    // The subfolder must be the one the commands derive from XDG_DATA_HOME; a session saved
    // elsewhere would not be found.
    const std::string folder = data.path.string() + "/com.zuvra.markdown";
    ASSERT_TRUE(cloud::save_session(folder, {"at", "rt", std::nullopt, 0, "", "sid"}, {"u-1", "名", std::nullopt, std::nullopt}).ok());
    // Comparing the dumped text also fixes the order of the members and shows that absent values
    // are sent as null. Just the profile goes out, with none of the tokens.
    EXPECT_EQ(call("cloud_session").value.dump(), R"({"sub":"u-1","name":"名","email":null,"picture":null})");
    EXPECT_EQ(call("cloud_logout").value, nullptr);
    EXPECT_EQ(call("cloud_session").value, nullptr);
    if (saved) setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

TEST_F(Dispatch, DefaultEditorAnswersWhetherTheEntryIsInstalledOrWhyItFailed) {
    EXPECT_EQ(call("set_default_markdown_editor").value, json({{"installed", false}}));
    shell.default_editor = {true, std::nullopt};
    EXPECT_EQ(call("set_default_markdown_editor").value, json({{"installed", true}}));
    // The flag says installed, but an error text is present and takes precedence, so the call
    // fails.
    shell.default_editor = {true, "Can't create user MIME configuration folder"};
    EXPECT_EQ(call("set_default_markdown_editor").error_text(), "Can't create user MIME configuration folder");
}

TEST_F(Dispatch, ShellCommandsAnswerTheirValues) {
    // A literal, so it has to be changed together with the version the command reports.
    EXPECT_EQ(call("app_version").value, "0.1.7");
    EXPECT_EQ(call("stat_files", {{"paths", json::array()}}).value, json::array());
    // The launch data holds the program path and no file argument, so there is no file to open.
    EXPECT_EQ(call("startup_file").value, nullptr);
    EXPECT_EQ(call("reveal_window").value, nullptr);
    EXPECT_EQ(shell.reveals, 1);

    EXPECT_EQ(call("set_tray_locale", {{"locale", "ja-JP"}}).value, nullptr);
    ASSERT_EQ(shell.labels.size(), 1u);
    // The labels reach the shell already translated, here for Japanese; the command itself answers
    // null.
    EXPECT_EQ(shell.labels[0].quit, "終了");

    EXPECT_EQ(call("finish_quit").value, nullptr);
    EXPECT_EQ(shell.quits, 1);
}

TEST_F(Dispatch, QuitRequestShowsWindowAndSendsHintOnce) {
    // The flag is a global that the fixture does not reset, so the test sets it itself.
    app::tray_hint_pending = true;
    call("request_quit_command");
    call("request_quit_command");
    std::vector<std::string> names;
    for (const auto& [name, payload] : shell.events) {
        names.push_back(name);
        EXPECT_EQ(payload, nullptr);
    }
    // The hint goes out before the first quit request and clears the flag, so the second call
    // sends its request alone.
    EXPECT_EQ(names, (std::vector<std::string>{"tray:hint", "tray:request-quit", "tray:request-quit"}));
    // Both calls bring the window up, whether or not a hint is due.
    EXPECT_EQ(shell.reveals, 2);
    EXPECT_FALSE(app::tray_hint_pending);
    EXPECT_EQ(shell.quits, 0) << "asking to quit never quits by itself";
}

}  // namespace
