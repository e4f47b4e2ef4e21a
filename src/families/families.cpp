/*
 * Answers the page's named calls, such as "fs|exists", from one table that pairs a name with a
 * function or with a refusal. `route` looks the name up and takes one of three paths, chosen by
 * the function's type: file operations run on a worker, main operations return their json at once,
 * and desktop operations keep the reply for a later callback. A `CommandError` thrown before the
 * answer becomes a failed answer on each path. Main and desktop operations share one `State`; a
 * worker is given its scope and nothing else of it.
 */
#include "families.hpp"

#include "files.hpp"
#include "paths.hpp"

#include "app/args.hpp"
#include "config/app_config.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <memory>
#include <variant>

namespace families {

namespace {

using app::Answer;
using app::ArgReader;
using app::CommandError;
using app::json;
using State = Families::State;

// --- argument decoding beyond ArgReader ------------------------------------------------------

[[noreturn]] void invalid(std::string_view op, std::string_view key, const std::string& detail) {
    // Does not return, and callers depend on that: the lines after a failed check go on to use the
    // value as if the check had passed.
    app::throw_invalid_args(op, key, detail);
}

// The fallback serves when the reader yields no value. A value of another type is refused, not
// converted, so the string "true" or the number 1 is an error.
bool optional_bool(std::string_view op, const ArgReader& a, std::string_view key, bool fallback) {
    auto value = a.optional_value(key);
    if (!value) return fallback;
    if (!value->is_boolean()) invalid(op, key, app::type_mismatch(*value, "a boolean"));
    return value->get<bool>();
}

/// One of `names` (by index) for a string argument; missing or null gives `fallback`.
template <std::size_t N>
std::size_t optional_choice(std::string_view op, const ArgReader& a, std::string_view key,
                            const std::array<std::string_view, N>& names, std::size_t fallback) {
    auto text = a.optional_string(key);
    if (!text) return fallback;
    for (std::size_t i = 0; i < N; ++i) {
        // The index is the result, so the order of `names` carries meaning for the caller. The
        // comparison is exact, upper and lower case included.
        if (names[i] == *text) return i;
    }
    std::string expected;
    // Builds the list of accepted words for the error text: for the names info, warning and error
    // it reads `info`, `warning`, `error`, with the comma put before the second word onwards.
    for (std::size_t i = 0; i < N; ++i) expected += (i ? ", `" : "`") + std::string(names[i]) + "`";
    invalid(op, key, "unknown variant `" + *text + "`, expected one of " + expected);
}

// No filters gives an empty list. One malformed entry refuses the whole call, so a dialog does not
// open with part of its filters missing. An empty `extensions` array is accepted as it stands.
std::vector<FileFilter> filters_of(std::string_view op, const ArgReader& a) {
    auto value = a.optional_value("filters");
    std::vector<FileFilter> out;
    if (!value) return out;
    if (!value->is_array()) invalid(op, "filters", app::type_mismatch(*value, "a sequence"));
    for (const json& item : *value) {
        if (!item.is_object()) invalid(op, "filters", app::type_mismatch(item, "struct DialogFilter"));
        FileFilter filter;
        auto name = item.find("name");
        if (name == item.end() || !name->is_string()) invalid(op, "filters", "every filter needs a `name` string");
        filter.name = name->get<std::string>();
        auto extensions = item.find("extensions");
        if (extensions == item.end() || !extensions->is_array())
            invalid(op, "filters", "every filter needs an `extensions` sequence");
        for (const json& ext : *extensions) {
            if (!ext.is_string()) invalid(op, "filters", app::type_mismatch(ext, "a string"));
            filter.extensions.push_back(ext.get<std::string>());
        }
        out.push_back(std::move(filter));
    }
    return out;
}

// --- file system: decoded, checked and run on a worker ---------------------------------------

/// The raw part of a call's body, if it had one.
using RawPart = std::optional<std::vector<std::uint8_t>>;

using FileBody = Answer (*)(std::string_view op, const ArgReader&, const RawPart& bytes, const FsScope&);

// The pattern for the file operations: the file function receives the path that the scope check
// returns, not the text the page sent. A new operation must do the same, or it would act on a path
// the scope has not judged.
Answer fs_exists(std::string_view, const ArgReader& a, const RawPart&, const FsScope& scope) {
    return Answer::success(path_exists(scope.check(a.string("path"))));
}

Answer fs_stat(std::string_view, const ArgReader& a, const RawPart&, const FsScope& scope) {
    return Answer::success(file_info(scope.check(a.string("path"))));
}

Answer fs_read_dir(std::string_view, const ArgReader& a, const RawPart&, const FsScope& scope) {
    return Answer::success(read_dir(scope.check(a.string("path"))));
}

// The content goes back as raw bytes and not as a json value, so it need not be valid text.
Answer fs_read_file(std::string_view, const ArgReader& a, const RawPart&, const FsScope& scope) {
    return Answer::raw(read_file(scope.check(a.string("path"))));
}

Answer fs_read_text_file(std::string_view, const ArgReader& a, const RawPart&,
                         const FsScope& scope) {
    return Answer::success(read_text_file(scope.check(a.string("path"))));
}

Answer fs_write_file(std::string_view op, const ArgReader& a, const RawPart& bytes,
                     const FsScope& scope) {
    std::string path = a.string("path");
    // Without the zero byte the call carries no content at all, which is not the same as an
    // empty file: writing nothing over the file would lose it.
    if (!bytes) invalid(op, "data", "command " + std::string(op) + " missing required byte part after the arguments");
    // Both branches dereference `bytes`, which the check above makes valid. A part that is present
    // but holds zero bytes passes that check and is written as empty content.
    if (optional_bool(op, a, "createNew", false)) {
        create_new_file(scope.check(path), *bytes);
    } else {
        write_file(scope.check(path), *bytes);
    }
    return Answer::success(nullptr);
}

Answer fs_write_text_file(std::string_view, const ArgReader& a, const RawPart&,
                          const FsScope& scope) {
    std::string path = a.string("path");
    std::string contents = a.string("contents");
    // The span views the bytes of `contents` without copying them, so the string must live until
    // the write returns. The length comes from `size()`, so zero bytes inside the text do not end
    // it early.
    write_file(scope.check(path),
               std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
    return Answer::success(nullptr);
}

Answer fs_mkdir(std::string_view op, const ArgReader& a, const RawPart&, const FsScope& scope) {
    std::string path = a.string("path");
    // Without the argument the call asks for a single folder, not for a chain of parents.
    bool recursive = optional_bool(op, a, "recursive", false);
    make_dir(scope.check(path), recursive);
    return Answer::success(nullptr);
}

Answer fs_remove(std::string_view op, const ArgReader& a, const RawPart&, const FsScope& scope) {
    std::string path = a.string("path");
    // This one flag picks both the check and the kind of removal, and the two must stay in step: a
    // recursive removal after the plain check would leave the inside of the folder unexamined.
    bool recursive = optional_bool(op, a, "recursive", false);
    // A whole tree may not go when a denied folder sits inside it.
    remove_path(recursive ? scope.check_tree(path) : scope.check(path), recursive);
    return Answer::success(nullptr);
}

Answer fs_rename(std::string_view, const ArgReader& a, const RawPart&, const FsScope& scope) {
    std::string from = a.string("oldPath");
    std::string to = a.string("newPath");
    // Moving a folder moves what is inside it: it may not carry a denied folder away.
    std::string checked_from = scope.check_tree(from);
    // The source has already been judged with its whole tree; the destination gets the plain
    // check. Both checks finish before the move starts.
    rename_path(checked_from, scope.check(to));
    return Answer::success(nullptr);
}

Answer fs_copy_file(std::string_view, const ArgReader& a, const RawPart&, const FsScope& scope) {
    std::string from = a.string("fromPath");
    std::string to = a.string("toPath");
    // The source is checked in a statement of its own, as in `fs_rename`, because C++ does not fix
    // the order in which function arguments are evaluated. When both paths are bad, the source is
    // thus the one reported.
    std::string checked_from = scope.check(from);
    copy_file(checked_from, scope.check(to));
    return Answer::success(nullptr);
}

// --- operations answered on the main thread ---------------------------------------------------

using MainBody = json (*)(std::string_view op, const ArgReader&, State&, app::Shell&);

// For this and the other window commands, `nullptr` becomes json null, which `route` wraps as a
// success. Since the desktop drops a refusal by the window system, that success means the request
// was made, not that the window changed.
json window_close(std::string_view, const ArgReader&, State& s, app::Shell&) {
    s.desktop.close_window();
    return nullptr;
}

json window_minimize(std::string_view, const ArgReader&, State& s, app::Shell&) {
    s.desktop.minimize_window();
    return nullptr;
}

json window_toggle_maximize(std::string_view, const ArgReader&, State& s, app::Shell&) {
    s.desktop.toggle_maximize();
    return nullptr;
}

json window_start_dragging(std::string_view, const ArgReader&, State& s, app::Shell&) {
    s.desktop.start_dragging();
    return nullptr;
}

json window_set_fullscreen(std::string_view, const ArgReader& a, State& s, app::Shell&) {
    s.desktop.set_fullscreen(a.boolean("fullscreen"));
    return nullptr;
}

json window_set_title(std::string_view, const ArgReader& a, State& s, app::Shell&) {
    s.desktop.set_title(a.string("title"));
    return nullptr;
}

json window_is_maximized(std::string_view, const ArgReader&, State& s, app::Shell&) {
    return s.desktop.window_state().maximized;
}

json window_is_minimized(std::string_view, const ArgReader&, State& s, app::Shell&) {
    return s.desktop.window_state().minimized;
}

json window_is_fullscreen(std::string_view, const ArgReader&, State& s, app::Shell&) {
    return s.desktop.window_state().fullscreen;
}

json window_is_focused(std::string_view, const ArgReader&, State& s, app::Shell&) {
    return s.desktop.window_state().focused;
}

json window_title(std::string_view, const ArgReader&, State& s, app::Shell&) {
    return s.desktop.window_state().title;
}

json window_inner_size(std::string_view, const ArgReader&, State& s, app::Shell&) {
    // One snapshot supplies both numbers, so width and height belong to the same moment. They are
    // physical pixels: at scale factor 2, a width of 1600 stands for 800 logical pixels.
    WindowState state = s.desktop.window_state();
    return json{{"width", state.width}, {"height", state.height}};
}

json window_scale_factor(std::string_view, const ArgReader&, State& s, app::Shell&) {
    return s.desktop.window_state().scale_factor;
}

// The page's bridge keeps its listeners itself and receives every event the native side emits,
// so the native side only broadcasts; listen answers an id the page may hand back to unlisten.
json event_emit(std::string_view, const ArgReader& a, State&, app::Shell& shell) {
    std::string event = a.string("event");
    // An event without a payload is still emitted, with json null in its place.
    const json* payload = a.optional_value("payload");
    const json none = nullptr;
    shell.emit(event, payload ? *payload : none);  // both lvalues: the payload is not copied
    return nullptr;
}

json event_listen(std::string_view, const ArgReader& a, State& s, app::Shell&) {
    (void)a.string("event");
    // Hands out the present number and then advances it, so two calls in a row get n and n + 1.
    // `route` runs this on its own thread and not on a worker, so the counter needs no lock.
    return s.next_listener++;
}

// The arguments are read just to have them checked. Since no listener is recorded here, an id that
// was not handed out gets the same null as one that was.
json event_unlisten(std::string_view, const ArgReader& a, State&, app::Shell&) {
    (void)a.string("event");
    (void)a.unsigned_integer("eventId");
    return nullptr;
}

// Produces text and touches no file. A path obtained here gives no right of access: it meets the
// scope check when it comes back in a file operation.
json path_resolve_directory(std::string_view op, const ArgReader& a, State& s, app::Shell&) {
    std::string name = a.string("directory");
    auto folder = paths::base_folder(name, s.folders, s.home);
    if (!folder) invalid(op, "directory", "unknown base folder `" + name + "`");
    auto below = a.optional_string("path");
    // Without a `path` argument the base folder itself is the answer.
    return below ? paths::join({*folder, *below}) : *folder;
}

json path_join(std::string_view, const ArgReader& a, State&, app::Shell&) { return paths::join(a.strings("paths")); }

json path_dirname(std::string_view, const ArgReader& a, State&, app::Shell&) {
    return paths::dirname(a.string("path"));
}

json path_basename(std::string_view, const ArgReader& a, State&, app::Shell&) {
    std::string path = a.string("path");
    return paths::basename(path, a.optional_string("ext").value_or(""));
}

json path_extname(std::string_view, const ArgReader& a, State&, app::Shell&) {
    return paths::extname(a.string("path"));
}

json path_normalize(std::string_view, const ArgReader& a, State&, app::Shell&) {
    return paths::normalize(a.string("path"));
}

json path_is_absolute(std::string_view, const ArgReader& a, State&, app::Shell&) {
    return paths::is_absolute(a.string("path"));
}

json app_name(std::string_view, const ArgReader&, State&, app::Shell&) { return std::string(config::kProductName); }

json app_version(std::string_view, const ArgReader&, State&, app::Shell&) { return std::string(config::kVersion); }

json app_identifier(std::string_view, const ArgReader&, State&, app::Shell&) {
    return std::string(config::kIdentifier);
}

// --- operations the desktop answers later -----------------------------------------------------

using DesktopBody = void (*)(std::string_view op, const ArgReader&, State&, app::Reply);

// Arguments are read before the desktop is called, and the other desktop operations keep this
// order too. A failed read throws and `route` then answers; if the dialog were already open, its
// callback would answer the same call a second time.
void dialog_message(std::string_view op, const ArgReader& a, State& s, app::Reply reply) {
    MessageBox box;
    box.message = a.string("message");
    box.title = a.optional_string("title");
    // The index is cast straight to the enum, so these names must stand in the order of the
    // enumerators: "warning" is index 1, which is `MessageKind::Warning`. The same holds for the
    // buttons below, where "yesNo" is 2.
    box.kind = MessageKind(optional_choice(op, a, "kind", std::array<std::string_view, 3>{"info", "warning", "error"}, 0));
    box.buttons = MessageButtons(
        optional_choice(op, a, "buttons", std::array<std::string_view, 3>{"ok", "okCancel", "yesNo"}, 0));
    box.ok_label = a.optional_string("okLabel");
    box.cancel_label = a.optional_string("cancelLabel");
    // The callback holds its own copy of `reply`, because the dialog may close long after this
    // function has returned.
    s.desktop.show_message(box, [reply](bool confirmed) { reply(Answer::success(confirmed)); });
}

/// A picked path that is not valid UTF-8 cannot reach the page as itself: any stand-in for its
/// bad bytes could name another file, which a later save would then replace.
std::optional<std::string> unicode_paths_refusal(const std::vector<std::string>& paths) {
    // One bad path refuses the whole selection; leaving it out of the list would hide from the
    // page that something chosen is missing.
    for (const std::string& path : paths) {
        if (!is_valid_utf8(path)) return "the chosen path is not valid UTF-8 and cannot be opened";
    }
    return std::nullopt;
}

void dialog_open(std::string_view op, const ArgReader& a, State& s, app::Reply reply) {
    OpenPicker picker;
    picker.title = a.optional_string("title");
    picker.directory = optional_bool(op, a, "directory", false);
    picker.multiple = optional_bool(op, a, "multiple", false);
    picker.filters = filters_of(op, a);
    picker.default_path = a.optional_string("defaultPath");
    // Copied out because `picker` is a local that may be gone when the callback runs.
    const bool multiple = picker.multiple;
    s.desktop.pick_open(picker, [reply, multiple](std::vector<std::string> chosen) {
        if (auto refusal = unicode_paths_refusal(chosen)) return reply(Answer::failure(*refusal));
        // Cancelling gives null in both modes, so a page that asked for several paths must expect
        // null as well as an array.
        if (chosen.empty()) return reply(Answer::success(nullptr));
        // The request, not the number of paths, fixes the shape of the answer: choosing "/a" gives
        // the string "/a", or the array ["/a"] when `multiple` was set.
        if (!multiple) return reply(Answer::success(chosen.front()));
        reply(Answer::success(json(chosen)));
    });
}

void dialog_save(std::string_view op, const ArgReader& a, State& s, app::Reply reply) {
    SavePicker picker;
    picker.title = a.optional_string("title");
    picker.filters = filters_of(op, a);
    picker.default_path = a.optional_string("defaultPath");
    s.desktop.pick_save(picker, [reply](std::optional<std::string> chosen) {
        if (chosen) {
            // The braces make a one-element list, so saving goes through the same UTF-8 check as
            // opening.
            if (auto refusal = unicode_paths_refusal({*chosen})) return reply(Answer::failure(*refusal));
        }
        // Both branches are spelled out as json because the conditional operator needs one common
        // type.
        reply(Answer::success(chosen ? json(*chosen) : json(nullptr)));
    });
}

// Turns the desktop's optional error text into an answer: a text becomes a failure, none becomes a
// success with null. Both opener operations use it.
std::function<void(std::optional<std::string>)> answer_null_or(app::Reply reply) {
    return [reply](std::optional<std::string> error) {
        reply(error ? Answer::failure(*error) : Answer::success(nullptr));
    };
}

void opener_open_url(std::string_view, const ArgReader& a, State& s, app::Reply reply) {
    std::string url = a.string("url");
    // Judged before the desktop sees the address; the throw ends the call here and `route` sends
    // the refusal text to the page.
    if (!opener_allows(url)) throw CommandError{url_refusal_text(url)};
    s.desktop.open_url(url, answer_null_or(std::move(reply)));
}

void opener_reveal_item_in_dir(std::string_view, const ArgReader& a, State& s, app::Reply reply) {
    std::string path = a.string("path");
    // The normalized path is what gets examined and revealed, while the error texts quote the path
    // as the page wrote it.
    auto normalized = normalize_absolute(path);
    if (!normalized) throw CommandError{"failed to reveal " + path + ": the path is not absolute"};
    struct stat st {};
    // `lstat` looks at a symbolic link itself and not at its target, so a link whose target is
    // gone can still be shown in its folder.
    if (::lstat(normalized->c_str(), &st) != 0)
        throw CommandError{"failed to reveal " + path + ": " + os_error(errno)};
    s.desktop.reveal_item(*normalized, answer_null_or(std::move(reply)));
}

// --- the table ---------------------------------------------------------------------------------

using Body = std::variant<std::monostate, FileBody, MainBody, DesktopBody>;

// One row of the table. The name views a string literal, so the row owns no memory, and the
// alternative held in `body` decides how `route` runs the call.
struct Operation {
    std::string_view name;
    Body body;  // none: the family offers it, the page is not granted it
};

// The function's signature selects the overload and with it the thread: one returning `Answer`
// goes to a worker, one returning json is answered at once, and one returning void replies later.
// Changing a signature therefore changes how the operation is run.
constexpr Operation granted(std::string_view name, FileBody body) { return {name, body}; }
constexpr Operation granted(std::string_view name, MainBody body) { return {name, body}; }
constexpr Operation granted(std::string_view name, DesktopBody body) { return {name, body}; }
// Keeps a known name in the table without a function, so that it is told apart from a name that
// does not exist.
constexpr Operation refused(std::string_view name) { return {name, std::monostate{}}; }

// Every operation of the families, with the grant beside it. Showing, hiding and placing the
// window is the native side's own business (tray, reveal); the page gets none of it.
const Operation kOperations[] = {
    granted("fs|exists", fs_exists),
    granted("fs|stat", fs_stat),
    granted("fs|read_dir", fs_read_dir),
    granted("fs|read_file", fs_read_file),
    granted("fs|read_text_file", fs_read_text_file),
    granted("fs|write_file", fs_write_file),
    granted("fs|write_text_file", fs_write_text_file),
    granted("fs|mkdir", fs_mkdir),
    granted("fs|remove", fs_remove),
    granted("fs|rename", fs_rename),
    granted("fs|copy_file", fs_copy_file),
    refused("fs|watch"),
    refused("fs|unwatch"),
    refused("fs|size"),

    granted("dialog|message", dialog_message),
    granted("dialog|open", dialog_open),
    granted("dialog|save", dialog_save),

    granted("opener|open_url", opener_open_url),
    granted("opener|reveal_item_in_dir", opener_reveal_item_in_dir),
    refused("opener|open_path"),

    granted("window|close", window_close),
    granted("window|minimize", window_minimize),
    granted("window|toggle_maximize", window_toggle_maximize),
    granted("window|start_dragging", window_start_dragging),
    granted("window|set_fullscreen", window_set_fullscreen),
    granted("window|set_title", window_set_title),
    granted("window|is_maximized", window_is_maximized),
    granted("window|is_minimized", window_is_minimized),
    granted("window|is_fullscreen", window_is_fullscreen),
    granted("window|is_focused", window_is_focused),
    granted("window|title", window_title),
    granted("window|inner_size", window_inner_size),
    granted("window|scale_factor", window_scale_factor),
    refused("window|show"),
    refused("window|hide"),
    refused("window|set_focus"),
    refused("window|center"),
    refused("window|set_size"),
    refused("window|set_position"),
    refused("window|set_decorations"),
    refused("window|set_always_on_top"),

    granted("event|emit", event_emit),
    granted("event|listen", event_listen),
    granted("event|unlisten", event_unlisten),

    granted("path|resolve_directory", path_resolve_directory),
    granted("path|join", path_join),
    granted("path|dirname", path_dirname),
    granted("path|basename", path_basename),
    granted("path|extname", path_extname),
    granted("path|normalize", path_normalize),
    granted("path|is_absolute", path_is_absolute),

    granted("app|name", app_name),
    granted("app|version", app_version),
    granted("app|identifier", app_identifier),
    refused("app|show"),
    refused("app|hide"),
    refused("app|set_theme"),
};

// Compares whole names and returns the first match, so a second row with the same name would not
// be reached. The pointer leads into the static table and stays valid while the program runs.
const Operation* find_operation(std::string_view name) {
    for (const Operation& op : kOperations) {
        if (op.name == name) return &op;
    }
    return nullptr;
}

}  // namespace

// Looks for the bar alone: "fs|nothing" counts as a family call although the table has no such
// row.
bool is_family_call(std::string_view name) { return name.find('|') != std::string_view::npos; }

// "fs|exists" is `Granted`, "fs|watch" is `Refused` and "fs|nothing" is `Unknown`.
Grant grant_of(std::string_view name) {
    const Operation* op = find_operation(name);
    if (!op) return Grant::Unknown;
    return std::holds_alternative<std::monostate>(op->body) ? Grant::Refused : Grant::Granted;
}

// The desktop is an abstract class held by reference, so the caller must keep it alive as long as
// this object. The folders serve twice: kept for resolving base folders, and used to build the
// scope.
Families::Families(const ScopeFolders& folders, std::string home, Desktop& desktop)
    : state_{folders, std::move(home), FsScope::standard(folders), desktop} {}

void Families::route(app::Call call, app::Reply reply, app::Shell& shell, app::TaskRunner& tasks) {
    const Operation* op = find_operation(call.name);
    // An unknown name and a refused one get different texts, and both are answered before an
    // argument is read.
    if (!op) return reply(Answer::failure(app::not_found_text(call.name)));
    if (std::holds_alternative<std::monostate>(op->body)) return reply(Answer::failure(app::not_allowed_text(call.name)));

    if (auto body = std::get_if<FileBody>(&op->body)) {
        // The worker owns the call; the families outlive the pool.
        auto owned = std::make_shared<app::Call>(std::move(call));
        // The worker gets a pointer to the scope instead of the whole state, which keeps the
        // desktop and the listener counter on the main thread. Workers may read the scope at the
        // same time, so it must not change after construction.
        const FsScope* scope = &state_.scope;
        tasks.spawn(
            [owned, scope, body = *body]() -> Answer {
                // The worker needs its own handler: an exception thrown there cannot reach the
                // `try` further down, which guards the calling thread.
                try {
                    return body(owned->name, ArgReader(owned->name, owned->args), owned->bytes, *scope);
                } catch (const CommandError& error) {
                    return Answer::failure(error.text);
                }
            },
            std::move(reply));
        // `call` and `reply` have been moved from by now and must not be used again.
        return;
    }

    try {
        ArgReader args(call.name, call.args);
        if (auto body = std::get_if<MainBody>(&op->body)) return reply(Answer::success((*body)(call.name, args, state_, shell)));
        // The other alternatives are ruled out above, so this `get` finds its function. `reply` is
        // passed as a copy, which leaves this one usable in the handler below if an argument is
        // refused.
        std::get<DesktopBody>(op->body)(call.name, args, state_, reply);
    } catch (const CommandError& error) {
        reply(Answer::failure(error.text));
    }
}

}  // namespace families
