/*
 * Carries out desktop requests for one GTK window: message boxes, file pickers, opening addresses,
 * revealing files and controlling the window. Requests that wait for an answer run no nested main
 * loop; they keep their `done` callback in heap state tied to a signal handler or an asynchronous
 * call, and run it when the response arrives. Open pickers are also listed in the object, so that
 * the destructor can drop them unanswered. The button handlers keep a copy of the primary press
 * while it is held, which start_dragging() needs to hand the drag to the window manager.
 */
#include "desktop_ops.hpp"

#include <gio/gio.h>

#include <cctype>
#include <memory>

namespace platform {

namespace {

using families::FileFilter;

// GTK's own button texts, in the desktop's language, for boxes the page gives no labels for.
const char* gtk_text(const char* text) { return g_dgettext("gtk30", text); }

/// A label taken literally: GTK reads "_" in a button label as a mnemonic marker.
std::string literal_label(const std::string& label) {
    // Doubling the underscore makes GTK show one: "save_as" is passed as "save__as" and appears as
    // "save_as".
    std::string out;
    for (char c : label) {
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

/// "md" becomes "*.[mM][dD]": GTK 3 compares patterns with letter case, file names on disk vary.
std::string extension_pattern(const std::string& extension) {
    // A lone "*" has to match names without a dot as well, so it does not get the "*." prefix.
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (char c : extension) {
        // std::isalpha is undefined for negative values, which a plain char can hold for bytes
        // outside ASCII.
        auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += char(std::tolower(u));
            pattern += char(std::toupper(u));
            pattern += ']';
        } else {
            // Digits and other bytes have no case to vary: "mp3" becomes "*.[mM][pP]3".
            pattern += c;
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating; the chooser sinks it
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const std::string& extension : filter.extensions)
            gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
}

bool is_dir(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

// A bare name has the directory ".": "/docs/a.md" gives "/docs", but "a.md" gives ".". pick_save()
// has to allow for that.
std::string dirname_of(const std::string& path) {
    gchar* dir = g_path_get_dirname(path.c_str());
    std::string out = dir;
    g_free(dir);
    return out;
}

std::string basename_of(const std::string& path) {
    gchar* base = g_path_get_basename(path.c_str());
    std::string out = base;
    g_free(base);
    return out;
}

using ErrorDone = std::function<void(std::optional<std::string>)>;

/// Opens `uri` with the system's handler; `done` gets `what` and the system's error on failure.
void launch_uri(GtkWindow* window, const std::string& uri, std::string what, ErrorDone done) {
    // Lives on the heap because the launch finishes after launch_uri() has returned.
    struct Launch {
        std::string what;
        ErrorDone done;
    };
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window)));
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Takes ownership back, so the state is freed on both the success and the failure
            // path.
            std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                launch->done(std::nullopt);
                return;
            }
            std::string text = launch->what + ": " + (error ? error->message : "no program to open it with");
            g_clear_error(&error);
            launch->done(text);
        },
        new Launch{std::move(what), std::move(done)});
    // The launch holds its own reference to the context for as long as it needs it.
    g_object_unref(context);
}

std::optional<std::string> file_uri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return std::nullopt;
    std::string out = uri;
    g_free(uri);
    return out;
}

}  // namespace

// Both handlers get `this` as a raw pointer, and no reference to the page widget is taken here.
// The widget must therefore still exist when the destructor disconnects them.
DesktopOps::DesktopOps(GtkWindow* window, GtkWidget* page) : window_(window), page_(page) {
    // Connected before the page's own handlers run, and never stopping them.
    g_signal_connect(page_, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(page_, "button-release-event", G_CALLBACK(on_button_release), this);
}

DesktopOps::~DesktopOps() {
    g_signal_handlers_disconnect_by_data(page_, this);
    if (held_press_) gdk_event_free(held_press_);
    // A picker still open keeps the call it answers, and with it the page, alive: the engine could
    // not end. Its answer goes nowhere now, so drop it with the picker.
    for (const OpenPicker& picker : open_pickers_) {
        // Disconnecting also runs the handler's destroy function, which deletes the pending state
        // and its callback without calling it. It comes first so that closing the picker cannot
        // reach this object any more.
        g_signal_handler_disconnect(picker.native, picker.response_handler);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(picker.native));
        // Destroying a native dialog does not release the caller's reference, so that is done
        // separately.
        g_object_unref(picker.native);
    }
}

// Shows the picker and takes over the caller's reference to it. `done` gets the chosen paths, or
// an empty list when the user cancels. The reference is released either after the response or by
// the destructor, and the entry in open_pickers_ tells which of the two is still due.
void DesktopOps::run_picker(GtkFileChooserNative* native, std::function<void(std::vector<std::string>)> done) {
    struct Pending {
        DesktopOps* owner;
        std::function<void(std::vector<std::string>)> done;
    };
    // The pending state belongs to the handler: its destroy function deletes it whenever the
    // handler goes, whether by disconnection or with the picker.
    gulong handler = g_signal_connect_data(
        native, "response",
        G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            std::vector<std::string> chosen;
            if (response == GTK_RESPONSE_ACCEPT) {
                GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                for (GSList* it = names; it; it = it->next) chosen.emplace_back(static_cast<char*>(it->data));
                g_slist_free_full(names, g_free);
            }
            // Taken off the list before the callback runs; otherwise a destructor run from there
            // would release the picker a second time.
            auto& open = pending->owner->open_pickers_;
            std::erase_if(open, [dialog](const OpenPicker& p) { return GTK_NATIVE_DIALOG(p.native) == dialog; });
            // Moved out so that whatever the callback captured is released when this handler
            // returns, not later when the picker is finalised.
            auto finish = std::move(pending->done);
            pending->done = nullptr;
            // The picker is still inside its own signal; let it go once the emission is over.
            g_idle_add(
                [](gpointer object) -> gboolean {
                    g_object_unref(object);
                    return G_SOURCE_REMOVE;
                },
                dialog);
            // Runs last, as the callback may do anything, even destroy the owner; nothing after it
            // touches the owner.
            if (finish) finish(std::move(chosen));
        }),
        new Pending{this, std::move(done)}, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
        GConnectFlags(0));
    // Listed before it is shown, so that a response finds its entry to remove.
    open_pickers_.push_back({native, handler});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

gboolean DesktopOps::on_button_press(GtkWidget*, GdkEventButton* event, DesktopOps* self) {
    // A double click also sends GDK_2BUTTON_PRESS, which is no new press and is ignored here.
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
        // A release may not have reached the page, in which case the older copy is still held.
        if (self->held_press_) gdk_event_free(self->held_press_);
        // GDK's event is valid only during the signal, and start_dragging() comes later, so a copy
        // is kept.
        self->held_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    }
    // FALSE lets the event go on to the page's own handling.
    return FALSE;
}

gboolean DesktopOps::on_button_release(GtkWidget*, GdkEventButton* event, DesktopOps* self) {
    // Once the copy is gone, a drag request that arrives late does nothing.
    if (event->button == GDK_BUTTON_PRIMARY && self->held_press_) {
        gdk_event_free(self->held_press_);
        self->held_press_ = nullptr;
    }
    return FALSE;
}

// --- dialogs ---------------------------------------------------------------------------------

void DesktopOps::show_message(const families::MessageBox& box, std::function<void(bool)> done) {
    using families::MessageButtons;
    using families::MessageKind;
    GtkMessageType type = box.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                          : box.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                                                           : GTK_MESSAGE_INFO;
    // With a title, the title is the box's headline and the message its body.
    const std::string& headline = box.title ? *box.title : box.message;
    // The text goes through "%s" because GTK takes a format string here; a message such as "50%
    // done" would otherwise be parsed as one.
    GtkWidget* dialog = gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type, GTK_BUTTONS_NONE, "%s", headline.c_str());
    if (box.title) {
        gtk_window_set_title(GTK_WINDOW(dialog), box.title->c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", box.message.c_str());
    }
    // A given label is escaped and shows as written. GTK's default keeps its underscore, which
    // marks the keyboard mnemonic.
    auto label = [](const std::optional<std::string>& given, const char* gtk_default) {
        return given ? literal_label(*given) : std::string(gtk_text(gtk_default));
    };
    GtkDialog* as_dialog = GTK_DIALOG(dialog);
    // Buttons are added with the refusing one first, and the accepting one is the default
    // response, which Enter activates.
    switch (box.buttons) {
        case MessageButtons::Ok:
            gtk_dialog_add_button(as_dialog, label(box.ok_label, "_OK").c_str(), GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(as_dialog, GTK_RESPONSE_OK);
            break;
        case MessageButtons::OkCancel:
            gtk_dialog_add_button(as_dialog, label(box.cancel_label, "_Cancel").c_str(), GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(as_dialog, label(box.ok_label, "_OK").c_str(), GTK_RESPONSE_OK);
            gtk_dialog_set_default_response(as_dialog, GTK_RESPONSE_OK);
            break;
        // There are no separate labels for this pair: cancel_label names the No button and
        // ok_label the Yes button.
        case MessageButtons::YesNo:
            gtk_dialog_add_button(as_dialog, label(box.cancel_label, "_No").c_str(), GTK_RESPONSE_NO);
            gtk_dialog_add_button(as_dialog, label(box.ok_label, "_Yes").c_str(), GTK_RESPONSE_YES);
            gtk_dialog_set_default_response(as_dialog, GTK_RESPONSE_YES);
            break;
    }
    using Done = std::function<void(bool)>;
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
            auto* pending = static_cast<Done*>(data);
            // The callback is moved to the stack first, because destroying the dialog frees the
            // object `data` points to.
            Done finish = std::move(*pending);
            *pending = nullptr;
            gtk_widget_destroy(GTK_WIDGET(self));  // frees `pending` with the handler
            // Everything else counts as a refusal: Cancel, No, and closing the box with Escape or
            // the window manager, which sends GTK_RESPONSE_DELETE_EVENT.
            if (finish) finish(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
        }),
        new Done(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
        GConnectFlags(0));
    // Shown without a nested main loop: the answer goes out from the response signal.
    gtk_widget_show(dialog);
}

void DesktopOps::pick_open(const families::OpenPicker& picker, std::function<void(std::vector<std::string>)> done) {
    GtkFileChooserAction action = picker.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(picker.title ? picker.title->c_str() : nullptr, window_, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    // The answer consists of file system paths, so places that have none are kept out.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, picker.multiple);
    add_filters(chooser, picker.filters);
    // The start path is tried from most to least exact. An existing folder "/docs" is opened, an
    // existing "/docs/a.md" is selected in its folder, and a missing "/docs/new.md" still opens
    // "/docs". If the folder is missing too, GTK chooses where to start.
    if (const auto& start = picker.default_path) {
        if (is_dir(*start)) {
            gtk_file_chooser_set_current_folder(chooser, start->c_str());
        } else if (g_file_test(start->c_str(), G_FILE_TEST_EXISTS)) {
            gtk_file_chooser_select_filename(chooser, start->c_str());
        } else if (is_dir(dirname_of(*start))) {
            gtk_file_chooser_set_current_folder(chooser, dirname_of(*start).c_str());
        }
    }
    run_picker(native, std::move(done));
}

void DesktopOps::pick_save(const families::SavePicker& picker, std::function<void(std::optional<std::string>)> done) {
    GtkFileChooserNative* native = gtk_file_chooser_native_new(picker.title ? picker.title->c_str() : nullptr, window_,
                                                               GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // GTK asks before an existing file is chosen, so a path that reaches `done` may name a file
    // the user agreed to replace.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, picker.filters);
    if (const auto& start = picker.default_path) {
        if (is_dir(*start)) {
            gtk_file_chooser_set_current_folder(chooser, start->c_str());
        } else {
            // The slash test keeps a bare name from choosing a folder: the directory of "a.md" is
            // ".", which exists and would force the working directory. "/docs/a.md" opens "/docs"
            // and suggests "a.md".
            if (start->find('/') != std::string::npos && is_dir(dirname_of(*start)))
                gtk_file_chooser_set_current_folder(chooser, dirname_of(*start).c_str());
            gtk_file_chooser_set_current_name(chooser, basename_of(*start).c_str());
        }
    }
    // Turns the shared list answer into a single path; an empty list, meaning a cancelled picker,
    // becomes no value.
    run_picker(native, [done = std::move(done)](std::vector<std::string> chosen) {
        done(chosen.empty() ? std::nullopt : std::optional<std::string>(chosen.front()));
    });
}

// --- opener ----------------------------------------------------------------------------------

void DesktopOps::open_url(const std::string& url, std::function<void(std::optional<std::string>)> done) {
    launch_uri(window_, url, "failed to open " + url, std::move(done));
}

// Asks the file manager over D-Bus to show the item selected in its folder, and falls back to
// opening the folder. `done` is called at once if the path has no address form, otherwise when the
// last step has finished.
void DesktopOps::reveal_item(const std::string& path, std::function<void(std::optional<std::string>)> done) {
    auto uri = file_uri(path);
    if (!uri) return done("failed to reveal " + path + ": the path cannot be written as an address");
    // One heap object passes through both asynchronous steps. It holds copies of the strings, as
    // the caller's may be gone by the time the steps run.
    struct Reveal {
        GtkWindow* window;
        std::string path;
        std::string uri;
        ErrorDone done;
        // The file manager's own selection failed or is missing: at least show the folder.
        void open_folder() {
            // The parent folder is opened, not the item: for "/docs/a.md" that is "/docs", since
            // opening the file itself would start its program.
            auto folder = file_uri(dirname_of(path));
            if (!folder) return done("failed to reveal " + path);
            launch_uri(window, *folder, "failed to reveal " + path, std::move(done));
        }
    };
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Stays a raw pointer here because ownership moves on to the next call; only the
            // branch without a bus ends the chain and frees it.
            auto* reveal = static_cast<Reveal*>(data);
            GDBusConnection* bus = g_bus_get_finish(result, nullptr);
            if (!bus) {
                std::unique_ptr<Reveal> owned(reveal);
                return owned->open_folder();
            }
            GVariantBuilder items;
            g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
            g_variant_builder_add(&items, "s", reveal->uri.c_str());
            // No reply type is demanded, so any reply counts as success, and its content is
            // ignored.
            g_dbus_connection_call(
                bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                [](GObject* source, GAsyncResult* answer, gpointer data) {
                    std::unique_ptr<Reveal> owned(static_cast<Reveal*>(data));
                    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), answer, nullptr);
                    // A null reply covers a missing file manager, a refusal and a timeout alike.
                    if (!reply) return owned->open_folder();
                    g_variant_unref(reply);
                    owned->done(std::nullopt);
                },
                reveal);
            // The pending call keeps the connection alive by itself, so this reference can go now.
            g_object_unref(bus);
        },
        new Reveal{window_, path, *uri, std::move(done)});
}

// --- window ----------------------------------------------------------------------------------

// A close from the page is the same request as the window's close button: the native side
// decides what it means (hide to the tray, or wind up).
void DesktopOps::close_window() { gtk_window_close(window_); }

void DesktopOps::minimize_window() { gtk_window_iconify(window_); }

void DesktopOps::toggle_maximize() {
    // The state is asked of GTK each time and not remembered here, because the user can also
    // change it through the window manager.
    if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
    } else {
        gtk_window_maximize(window_);
    }
}

void DesktopOps::start_dragging() {
    if (!held_press_) return;  // the button is up already: nothing to drag with
    // Refers into held_press_, so the copy may be freed only after the drag has been started.
    const GdkEventButton& press = held_press_->button;
    // The window manager needs the button, root position and time of the real press to take over
    // the pointer. The positions are fractional and are cut to whole pixels: 812.6 becomes 812.
    gtk_window_begin_move_drag(window_, int(press.button), int(press.x_root), int(press.y_root), press.time);
    // The window manager owns the pointer now; its release will not reach the page.
    gdk_event_free(held_press_);
    // Cleared so that a second call does nothing and the destructor does not free the event again.
    held_press_ = nullptr;
}

void DesktopOps::set_fullscreen(bool on) {
    if (on) {
        gtk_window_fullscreen(window_);
    } else {
        gtk_window_unfullscreen(window_);
    }
}

void DesktopOps::set_title(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }

families::WindowState DesktopOps::window_state() const {
    families::WindowState state;
    // Null until the window is realized; minimized and fullscreen then read as false.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkWindowState flags = surface ? gdk_window_get_state(surface) : GdkWindowState(0);
    state.maximized = gtk_window_is_maximized(window_);
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.focused = gtk_window_is_active(window_);
    const char* title = gtk_window_get_title(window_);
    // An unset title is a null pointer, from which a string must not be built.
    state.title = title ? title : "";
    state.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    // GTK reports sizes in logical pixels, while the state carries device pixels: 800 by 600 at
    // scale 2 is reported as 1600 by 1200.
    state.width = width * state.scale_factor;
    state.height = height * state.scale_factor;
    return state;
}

}  // namespace platform
