/*
 * Wraps a GApplication so that one process per id runs the event loop and later launches reach it.
 * The constructor wires the signal, build() registers, and run() leads to on_command_line in the
 * primary instance, both for its own start and for launches handed over. A failed start is
 * remembered in the shared Impl, where run() finds its exit status.
 */
#include "application.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace platform {

struct Application::Impl {
    GApplication* app = nullptr;
    ApplicationHooks hooks;
    bool started = false;
    int exit_status = 0;
};

namespace {

// An unreachable bus or a failed call counts as "no owner", so the caller then keeps the ordinary
// single-instance flags.
bool name_has_owner(const std::string& id) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        &error);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return owned;
}

std::vector<std::string> arguments_of(GApplicationCommandLine* line) {
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    return args;
}

int on_command_line(GApplication* gapp, GApplicationCommandLine* line, Application::Impl* impl) {
    // The value returned here becomes the exit status of the other launch, not of this process.
    if (g_application_command_line_get_is_remote(line)) {
        const gchar* cwd = g_application_command_line_get_cwd(line);
        if (impl->hooks.on_second_instance) impl->hooks.on_second_instance(arguments_of(line), cwd ? cwd : "");
        return 0;
    }
    if (impl->started) return 0;
    impl->started = true;
    if (impl->hooks.on_started) {
        if (auto error = impl->hooks.on_started()) {
            std::fprintf(stderr, "[app] 创建主窗口失败：%s\n", error->c_str());
            impl->exit_status = 101;
            return 101;
        }
    }
    // Without this hold the loop would end as soon as the command line is handled. The failure
    // path above returns before it, which lets the program end.
    g_application_hold(gapp);
    return 0;
}

}  // namespace

Application::Application(std::string id, bool claim_if_free, ApplicationHooks hooks) : impl_(new Impl) {
    impl_->hooks = std::move(hooks);
    g_set_prgname(id.c_str());  // also the window class that desktop entries match
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    // If the name is taken, this instance runs without claiming it; if it is free, the flags stay
    // unchanged and registration claims it.
    if (claim_if_free && name_has_owner(id)) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
    impl_->app = g_application_new(id.c_str(), flags);
    g_signal_connect(impl_->app, "command-line", G_CALLBACK(on_command_line), impl_);
}

Application::~Application() {
    // The signal handler carries impl_ as a bare pointer, so the application is released before
    // Impl is deleted.
    g_object_unref(impl_->app);
    delete impl_;
}

std::optional<std::string> Application::build() {
    GError* error = nullptr;
    if (!g_application_register(impl_->app, nullptr, &error)) {
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        return text;
    }
    return std::nullopt;
}

// Meaningful only after build() has succeeded, since registration decides which instance is the
// primary one.
bool Application::is_remote() const { return g_application_get_is_remote(impl_->app); }

int Application::run(int argc, char** argv) {
    int status = g_application_run(impl_->app, argc, argv);
    return impl_->exit_status ? impl_->exit_status : status;
}

void Application::quit() { g_application_quit(impl_->app); }

std::optional<std::string> open_display(int* argc, char*** argv) {
    // Unlike gtk_init, this returns false instead of ending the process when no display opens, so
    // the caller can report the text.
    if (gtk_init_check(argc, argv)) return std::nullopt;
    const char* display = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    return std::string("无法打开显示（DISPLAY=") + (display ? display : "") +
           "，WAYLAND_DISPLAY=" + (wayland ? wayland : "") + "）";
}

}  // namespace platform
