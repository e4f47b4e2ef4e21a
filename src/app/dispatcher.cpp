#include "dispatcher.hpp"

#include "args.hpp"
#include "file_status.hpp"
#include "window_state.hpp"

#include "../cloud/browser_login.hpp"
#include "../cloud/commands/command_answer.hpp"
#include "../cloud/sso/account_commands.hpp"
#include "../cloud/sso/credential_sign_in.hpp"
#include "../cloud/sso/wechat_sign_in.hpp"
#include "../../config/app_config.hpp"
#include "../cloud/commands/command_answer.hpp"
#include "../cloud/update/release_check.hpp"
#include "../search/search_folder.hpp"

#include <array>
#include <memory>

namespace app {

namespace {

// Searches get a queue of their own with one thread: a long walk never holds the window, and
// answers come back in the order the searches were asked.
enum class RunsOn { Main, Task, Searches };

using Body = json (*)(const ArgReader&, DispatchEnv&);

struct Command {
    std::string_view name;
    RunsOn runs_on;
    Body body;
};

// Commands whose subsystem has not landed yet still decode their arguments, so the page sees
// the same argument errors it will see later.
[[noreturn]] void not_built(std::string_view name) {
    throw CommandError{"尚未实现：" + std::string(name)};
}

/// A cloud command's work given the application-data folder, found first; a folder that cannot be
/// found fails the command before any request.
template <class Work>
json with_app_data(Work&& work) {
    return ::cloud::answer_cloud_command([&]() -> ::cloud::Result<json> {
        auto folder = ::cloud::resolve_app_data_dir();
        if (!folder) return folder.error();
        return work(*folder);
    });
}

json sign_in_command(const ArgReader& a, ::cloud::CredentialKind kind, const char* who, const char* secret) {
    const std::string account = a.string(who);
    const std::string typed = a.string(secret);
    return with_app_data([&](const std::string& folder) {
        return ::cloud::sign_in_with_credentials(folder, kind, account, typed);
    });
}

json code_request_command(const ArgReader& a, ::cloud::CodeChannel channel, const char* who) {
    const std::string address = a.string(who);
    const std::string purpose = a.string("purpose");
    return ::cloud::answer_cloud_command([&] { return ::cloud::request_code(channel, address, purpose); });
}

#define PENDING(cmd, ...)                                              \
    [](const ArgReader& a, DispatchEnv&) -> json {                     \
        (void)a;                                                       \
        __VA_OPT__((void)(__VA_ARGS__);)                               \
        not_built(cmd);                                                \
    }

const std::array<Command, 32> kCommands{{
    {"stat_files", RunsOn::Main,
     [](const ArgReader& a, DispatchEnv&) -> json {
         json out = json::array();
         for (const auto& stat : stat_files(a.strings("paths"))) out.push_back(to_json(stat));
         return out;
     }},
    {"startup_file", RunsOn::Main,
     [](const ArgReader&, DispatchEnv& env) -> json {
         auto file = first_file_argument(env.launch.args, env.launch.cwd);
         return file ? json(*file) : json(nullptr);
     }},
    {"app_version", RunsOn::Main,
     [](const ArgReader&, DispatchEnv&) -> json { return std::string(config::kVersion); }},
    {"reveal_window", RunsOn::Main,
     [](const ArgReader&, DispatchEnv& env) -> json {
         env.shell.reveal_main_window();
         return nullptr;
     }},
    {"set_tray_locale", RunsOn::Main,
     [](const ArgReader& a, DispatchEnv& env) -> json {
         env.shell.set_tray_labels(tray_labels(a.string("locale")));
         return nullptr;
     }},
    {"request_quit_command", RunsOn::Main,
     [](const ArgReader&, DispatchEnv& env) -> json {
         request_quit(env.shell);
         return nullptr;
     }},
    {"finish_quit", RunsOn::Main,
     [](const ArgReader&, DispatchEnv& env) -> json {
         env.shell.quit();
         return nullptr;
     }},
    {"set_default_markdown_editor", RunsOn::Main,
     [](const ArgReader&, DispatchEnv& env) -> json {
         auto outcome = env.shell.set_default_markdown_editor();
         if (outcome.error) throw CommandError{*outcome.error};
         return json{{"installed", outcome.installed}};
     }},
    {"search_in_folder", RunsOn::Searches,
     [](const ArgReader& a, DispatchEnv&) -> json {
         search::SearchRequest request;
         request.root = a.string("root");
         request.query = a.string("query");
         request.case_sensitive = a.boolean("caseSensitive");
         request.whole_word = a.boolean("wholeWord");
         request.use_regex = a.boolean("useRegex");
         request.max_results = a.unsigned_integer("maxResults");
         auto outcome = search::search_folder(request);
         if (auto* failure = std::get_if<std::string>(&outcome)) throw CommandError{*failure};
         return search::to_json(std::get<search::SearchResponse>(outcome));
     }},
    {"print_to_pdf", RunsOn::Task, PENDING("print_to_pdf", a.string("path"))},
    {"cloud_login", RunsOn::Task,
     [](const ArgReader&, DispatchEnv& env) -> json {
         return cloud::answer_cloud_command([&] { return cloud::cloud_login(env.open_in_browser); });
     }},
    {"cloud_session", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         return with_app_data([](const std::string& folder) -> ::cloud::Result<json> {
             return ::cloud::session_profile(folder);
         });
     }},
    {"cloud_me", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         return with_app_data([](const std::string& folder) { return ::cloud::current_profile(folder); });
     }},
    {"cloud_logout", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         return with_app_data([](const std::string& folder) { return ::cloud::sign_out(folder); });
     }},
    {"cloud_sso_login_password", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json {
         return sign_in_command(a, ::cloud::CredentialKind::Password, "account", "password");
     }},
    {"cloud_sso_login_email_code", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json {
         return sign_in_command(a, ::cloud::CredentialKind::EmailCode, "email", "code");
     }},
    {"cloud_sso_login_sms", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json {
         return sign_in_command(a, ::cloud::CredentialKind::SmsCode, "phone", "code");
     }},
    {"cloud_sso_send_email_code", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json {
         return code_request_command(a, ::cloud::CodeChannel::Email, "email");
     }},
    {"cloud_sso_send_sms_code", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json {
         return code_request_command(a, ::cloud::CodeChannel::Sms, "phone");
     }},
    {"cloud_sso_wechat_qr", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         return ::cloud::answer_cloud_command([] { return ::cloud::wechat_qr(); });
     }},
    {"cloud_sso_wechat_status", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json {
         const std::string state = a.string("state");
         return with_app_data([&](const std::string& folder) { return ::cloud::wechat_status(folder, state); });
     }},
    {"cloud_sso_open_account_center", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         return with_app_data([](const std::string& folder) { return ::cloud::account_center_address(folder); });
     }},
    {"cloud_list_docs", RunsOn::Task, PENDING("cloud_list_docs")},
    {"cloud_download_doc", RunsOn::Task,
     PENDING("cloud_download_doc", a.string("docKey"), a.optional_string("destPath"),
             a.optional_string("workspaceRoot"))},
    {"cloud_upload_doc_v2", RunsOn::Task,
     PENDING("cloud_upload_doc_v2", a.string("relPath"), a.string("title"), a.string("content"),
             a.optional_string("workspaceRoot"), a.optional_string("docDir"),
             a.optional_value("assetsJson"))},
    {"cloud_upload_doc", RunsOn::Task,
     PENDING("cloud_upload_doc", a.string("relPath"), a.string("title"), a.string("content"),
             a.optional_string("workspaceRoot"))},
    {"cloud_delete_doc", RunsOn::Task, PENDING("cloud_delete_doc", a.string("docKey"))},
    {"cloud_quota", RunsOn::Task, PENDING("cloud_quota")},
    {"cloud_doc_key", RunsOn::Task, PENDING("cloud_doc_key", a.string("relPath"))},
    {"cloud_content_sha", RunsOn::Task, PENDING("cloud_content_sha", a.string("content"))},
    {"cloud_cache_dir", RunsOn::Task, PENDING("cloud_cache_dir")},
    {"check_app_update", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         return ::cloud::answer_cloud_command([]() -> ::cloud::Result<json> {
             auto info = ::cloud::check_app_update();
             if (!info) return info.error();
             return to_json(*info);
         });
     }},
}};

#undef PENDING

const Command* find_command(std::string_view name) {
    // Every command name is 8 to 29 bytes long; anything else is unknown without comparing.
    if (name.size() < 8 || name.size() > 29) return nullptr;
    for (const Command& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

Answer run_body(const Command& command, const json& args, DispatchEnv& env) {
    try {
        ArgReader reader(command.name, args);
        return Answer::success(command.body(reader, env));
    } catch (const CommandError& error) {
        return Answer::failure(error.text);
    }
}

}  // namespace

bool is_backend_command(std::string_view name) { return find_command(name) != nullptr; }

Routed invoke_handler(std::string_view name, json args, Reply reply, DispatchEnv& env) {
    const Command* command = find_command(name);
    if (!command) return Routed::NotFound;
    TaskRunner* runner = &env.tasks;
    if (command->runs_on == RunsOn::Searches) runner = env.searches;
    if (command->runs_on == RunsOn::Main || !runner) {
        reply(run_body(*command, args, env));
        return Routed::Accepted;
    }
    // The task owns its arguments; the environment outlives every task (it lives for the process).
    auto owned = std::make_shared<json>(std::move(args));
    DispatchEnv* shared_env = &env;
    runner->spawn([command, owned, shared_env] { return run_body(*command, *owned, *shared_env); },
                    std::move(reply));
    return Routed::Accepted;
}

}  // namespace app
