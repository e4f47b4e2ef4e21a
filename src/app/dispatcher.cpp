/*
 * Routes a command name from the page to its row in a constant table, decodes its arguments
 * through ArgReader and turns the body's result, or the CommandError it throws, into an Answer.
 * Main rows run on the calling thread and reply before invoke_handler returns. Task rows go to the
 * general runner and searches to their own, each with its arguments moved along. A search is
 * announced with ask() on the calling thread, marked by begin() when its turn comes, and then
 * takes the ticket through which a newer search cancels it.
 */
#include "dispatcher.hpp"

#include "args.hpp"
#include "file_status.hpp"
#include "window_state.hpp"

#include "../../config/app_config.hpp"
#include "../cloud/browser_login.hpp"
#include "../cloud/commands/command_answer.hpp"
#include "../cloud/sso/account_commands.hpp"
#include "../cloud/sso/credential_sign_in.hpp"
#include "../cloud/sso/wechat_sign_in.hpp"
#include "../cloud/sync/doc_commands.hpp"
#include "../cloud/sync/doc_key.hpp"
#include "../cloud/update/release_check.hpp"
#include "../families/families.hpp"
#include "../pdf/document_title.hpp"
#include "../pdf/print_command.hpp"
#include "../pdf/texts.hpp"
#include "../search/search_folder.hpp"
#include "../search/search_turns.hpp"

#include <algorithm>
#include <array>
#include <memory>

namespace app {

namespace {

// Searches get a queue of their own with one thread: a long walk never holds the window, and
// answers come back in the order the searches were asked.
enum class RunsOn { Main, Task, Searches };

using Body = json (*)(const ArgReader&, DispatchEnv&);

// One row of the command table. A body reports failure by throwing CommandError, which run_body
// turns into the failure answer; whatever it returns is the success value.
struct Command {
    std::string_view name;
    RunsOn runs_on;
    // A plain function pointer, so a body cannot capture anything: all it needs comes from the
    // reader, the environment or process-wide state such as folder_searches().
    Body body;
};

/// A cloud command's work given the application-data folder, found first; a folder that cannot be
/// found fails the command before any request.
template <class Work>
json with_app_data(Work&& work) {
    // The return type is spelled out because the two returns differ in type, an error and the
    // result of `work`, and both have to convert to the one Result.
    return ::cloud::answer_cloud_command([&]() -> ::cloud::Result<json> {
        auto folder = ::cloud::resolve_app_data_dir();
        if (!folder) return folder.error();
        return work(*folder);
    });
}

// `who` and `secret` are argument keys, not values: the SMS row passes "phone" and "code". Both
// are read before the folder is looked up, so a missing one fails with the argument error text and
// no sign-in is tried. `who` is read first and is the key named when both are missing.
json sign_in_command(const ArgReader& a, ::cloud::CredentialKind kind, const char* who, const char* secret) {
    const std::string account = a.string(who);
    const std::string typed = a.string(secret);
    return with_app_data([&](const std::string& folder) {
        return ::cloud::sign_in_with_credentials(folder, kind, account, typed);
    });
}

// Asks for a one-time code on the given channel; `who` is the key holding the address, "email" or
// "phone". It needs no application-data folder, so it skips with_app_data, but still decodes both
// arguments before the cloud call.
json code_request_command(const ArgReader& a, ::cloud::CodeChannel channel, const char* who) {
    const std::string address = a.string(who);
    const std::string purpose = a.string("purpose");
    return ::cloud::answer_cloud_command([&] { return ::cloud::request_code(channel, address, purpose); });
}

// One object for the whole process, built on first use. invoke_handler, run_body and the search
// body must all go through it, since a ticket means something only against the turns it was taken
// from.
search::SearchTurns& folder_searches() {
    static search::SearchTurns turns;
    return turns;
}

/// The file-system family's scope, which every command that reads or writes a path keeps to:
/// the checked path, or the failure "forbidden path: <path>". Without the families nothing is
/// permitted.
std::string in_file_scope(const DispatchEnv& env, std::string_view path) {
    if (!env.families) throw CommandError{::families::forbidden_path_text(path)};
    return env.families->scope().check(path);
}

// Rich text far beyond any document's is refused before it is copied again for the clipboard.
constexpr std::size_t kLargestRichCopy = std::size_t{64} << 20;

// The size must match the number of rows: too many do not compile, while too few leave rows with
// an empty name and a null body. A new name shorter or longer than the present ones also needs the
// length limits in find_command widened, or it will never be found.
const std::array<Command, 33> kCommands{{
    {"stat_files", RunsOn::Main,
     [](const ArgReader& a, DispatchEnv&) -> json {
         // Made an array up front so that an empty "paths" answers [] and not null.
         json out = json::array();
         for (const auto& stat : stat_files(a.strings("paths"))) out.push_back(to_json(stat));
         return out;
     }},
    {"startup_file", RunsOn::Main,
     [](const ArgReader&, DispatchEnv& env) -> json {
         auto file = first_file_argument(env.launch.args, env.launch.cwd);
         // Null tells the page that the command line named no usable file.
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
         // Quits through the shell directly, where request_quit_command goes through request_quit.
         env.shell.quit();
         return nullptr;
     }},
    {"set_default_markdown_editor", RunsOn::Main,
     [](const ArgReader&, DispatchEnv& env) -> json {
         auto outcome = env.shell.set_default_markdown_editor();
         // The error is optional text; `installed` is reported only when there is none.
         if (outcome.error) throw CommandError{*outcome.error};
         return json{{"installed", outcome.installed}};
     }},
    {"write_rich_clipboard", RunsOn::Main,
     [](const ArgReader& a, DispatchEnv& env) -> json {
         std::string html = a.string("html");
         std::string text = a.string("text");
         // The limit is on both texts together, in bytes, and is inclusive: 40 MiB of HTML with 24
         // MiB of text passes, one byte more fails. The check has to stay ahead of the next line,
         // which moves both strings away.
         if (html.size() + text.size() > kLargestRichCopy) throw CommandError{"复制的内容超过 64 MiB，未写入剪贴板"};
         if (auto failure = env.shell.offer_rich_clipboard(std::move(html), std::move(text))) throw CommandError{*failure};
         return nullptr;
     }},
    {"search_in_folder", RunsOn::Searches,
     [](const ArgReader& a, DispatchEnv& env) -> json {
         // Taken right after run_body has called begin(), so the ticket belongs to this search. It
         // is copied into `cancelled` below, which the walk asks to learn whether it has been
         // superseded.
         const search::SearchTicket ticket = folder_searches().current();
         search::SearchRequest request;
         request.root = a.string("root");
         request.query = a.string("query");
         request.case_sensitive = a.boolean("caseSensitive");
         request.whole_word = a.boolean("wholeWord");
         request.use_regex = a.boolean("useRegex");
         // Lowers an oversized request to the limit instead of refusing it; smaller values, zero
         // included, pass unchanged.
         request.max_results = std::min(a.unsigned_integer("maxResults"), search::kLargestLimit);
         // Called for its exception; the checked path it returns is not used. It also throws when
         // there are no families, which is what makes the dereference of env.families below valid,
         // so it must come first.
         in_file_scope(env, request.root);
         // The walk asks the same scope about every folder and file it reaches, by the path the
         // links lead to: a permitted root may still hold a denied folder or a link into one.
         search::SearchBounds bounds;
         const ::families::FsScope& scope = env.families->scope();
         // The scope is captured by reference and has to outlive the walk; it does, because it
         // belongs to the families object held by the environment.
         bounds.may_read = [&scope](std::string_view physical) { return scope.permits(physical); };
         bounds.cancelled = [ticket] { return ticket.superseded(); };
         auto outcome = search::search_folder(request, search::default_workers(), bounds);
         // The outcome is either a failure text or a response, so once the text is ruled out
         // std::get cannot throw.
         if (auto* failure = std::get_if<std::string>(&outcome)) throw CommandError{*failure};
         return search::to_json(std::get<search::SearchResponse>(outcome));
     }},
    {"print_to_pdf", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv& env) -> json {
         // From here on only the checked path is used, for printing and for the title alike, never
         // the one the page sent.
         const std::string path = in_file_scope(env, a.string("path"));
         const std::optional<std::string> title = a.optional_string("title");
         Shell& window = env.shell;  // the window whose page called
         // The body runs as a task, so work on the web view is not done here but handed to the
         // shell through run_on_webview. The reference to the window stays valid because the shell
         // is held by the environment.
         auto failure = pdf::print_to_pdf(
             path, [&window](pdf::WebviewWork work) { return window.run_on_webview(std::move(work)); });
         if (failure) throw CommandError{*failure};
         // The document is printed whole; without its title it is still the document asked for.
         if (title) {
             // Must follow the printing, since it works on the finished file. A failure here is
             // logged and the command still succeeds.
             if (auto untitled = pdf::set_document_title(path, *title)) pdf::log_line(*untitled);
         }
         return nullptr;
     }},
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
         // Read before the folder lookup, so a missing "state" is reported as an argument error.
         const std::string state = a.string("state");
         return with_app_data([&](const std::string& folder) { return ::cloud::wechat_status(folder, state); });
     }},
    {"cloud_sso_open_account_center", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         return with_app_data([](const std::string& folder) { return ::cloud::account_center_address(folder); });
     }},
    {"cloud_list_docs", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         return ::cloud::answer_cloud_command([] { return ::cloud::list_docs_command(); });
     }},
    {"cloud_download_doc", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json {
         const std::string key = a.string("docKey");
         // Both places are optional and are passed on as they are, so download_command is what
         // deals with a missing one.
         const auto dest = a.optional_string("destPath");
         const auto root = a.optional_string("workspaceRoot");
         return ::cloud::answer_cloud_command([&] { return ::cloud::download_command(key, dest, root); });
     }},
    {"cloud_upload_doc_v2", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json {
         ::cloud::UploadRequest request{a.string("relPath"), a.string("title"), a.string("content"),
                                        a.optional_string("workspaceRoot"), a.optional_string("docDir"),
                                        ::cloud::read_assets_json(a.optional_value("assetsJson"))};
         // The braces above are evaluated left to right, so with several bad arguments the failure
         // names the first: "relPath", then "title", then "content". The assets are decoded there
         // too, before any upload begins.
         return ::cloud::answer_cloud_command([&] { return ::cloud::upload_command(request); });
     }},
    {"cloud_upload_doc", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json {
         ::cloud::UploadRequest request{a.string("relPath"), a.string("title"), a.string("content"),
                                        a.optional_string("workspaceRoot"), std::nullopt, std::nullopt};
         // Shares upload_command with cloud_upload_doc_v2 but never reads "docDir" or
         // "assetsJson"; a page that sends them has them ignored.
         return ::cloud::answer_cloud_command([&] { return ::cloud::upload_command(request); });
     }},
    {"cloud_delete_doc", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json {
         const std::string key = a.string("docKey");
         return ::cloud::answer_cloud_command([&] { return ::cloud::delete_doc_command(key); });
     }},
    {"cloud_quota", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         return ::cloud::answer_cloud_command([] { return ::cloud::quota_command(); });
     }},
    {"cloud_doc_key", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json { return ::cloud::doc_key_for(a.string("relPath")); }},
    {"cloud_content_sha", RunsOn::Task,
     [](const ArgReader& a, DispatchEnv&) -> json { return ::cloud::content_sha(a.string("content")); }},
    {"cloud_cache_dir", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         auto outcome = ::cloud::cloud_cache_dir();
         // Here an empty error string means success. This row does not pass through
         // answer_cloud_command, so the text reaches the page as a plain command failure.
         if (!outcome.error.empty()) throw CommandError{outcome.error};
         return outcome.path;
     }},
    {"check_app_update", RunsOn::Task,
     [](const ArgReader&, DispatchEnv&) -> json {
         // As in with_app_data, the explicit return type lets both the error and the JSON value
         // convert to one Result.
         return ::cloud::answer_cloud_command([]() -> ::cloud::Result<json> {
             auto info = ::cloud::check_app_update();
             if (!info) return info.error();
             return to_json(*info);
         });
     }},
}};

// Scans the table in order, so with a repeated name the first row would win. The pointer leads
// into the constant table and stays valid for the whole process, which lets a queued task keep it.
const Command* find_command(std::string_view name) {
    // Every command name is 8 to 29 bytes long; anything else is unknown without comparing.
    if (name.size() < 8 || name.size() > 29) return nullptr;
    for (const Command& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// The one place where CommandError becomes an answer; other exception types pass through to the
// caller. The reader holds a reference to `args`, so they must outlive the call.
Answer run_body(const Command& command, const json& args, DispatchEnv& env) {
    // Counterpart of ask() in invoke_handler. It comes before the body, which takes its ticket
    // from the current turn, and before decoding, so a search with bad arguments still uses up its
    // turn.
    if (command.runs_on == RunsOn::Searches) folder_searches().begin();
    try {
        ArgReader reader(command.name, args);
        return Answer::success(command.body(reader, env));
    } catch (const CommandError& error) {
        return Answer::failure(error.text);
    }
}

}  // namespace

// Uses the same lookup as invoke_handler, so the two agree on which names exist.
bool is_backend_command(std::string_view name) { return find_command(name) != nullptr; }

// NotFound leaves `reply` uncalled, so the caller has to answer. Accepted means the answer comes
// through `reply`, also when the command fails, for example on a missing argument.
Routed invoke_handler(std::string_view name, json args, Reply reply, DispatchEnv& env) {
    const Command* command = find_command(name);
    if (!command) return Routed::NotFound;
    TaskRunner* runner = &env.tasks;
    if (command->runs_on == RunsOn::Searches) {
        // A search asked for now stops the one still walking: nobody waits for its answer.
        folder_searches().ask();
        // May be null, in which case the search runs on the calling thread below.
        runner = env.searches;
    }
    if (command->runs_on == RunsOn::Main || !runner) {
        reply(run_body(*command, args, env));
        return Routed::Accepted;
    }
    // The task owns its arguments; the environment outlives every task (it lives for the process).
    auto owned = std::make_shared<json>(std::move(args));
    DispatchEnv* shared_env = &env;
    // Copying this closure copies only pointers, never the arguments, which may be large, such as
    // a document's content.
    runner->spawn([command, owned, shared_env] { return run_body(*command, *owned, *shared_env); },
                    std::move(reply));
    return Routed::Accepted;
}

}  // namespace app
