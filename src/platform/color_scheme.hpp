#pragma once
// Keeps the web view's prefers-color-scheme in step with the desktop's light/dark preference.
//
// WebKitGTK derives prefers-color-scheme from GTK's settings (gtk-application-prefer-dark-theme, or a
// theme whose name ends in "-dark") and re-evaluates it when they change. Most desktops publish the
// user's choice only through the freedesktop settings portal, so this reads the portal's
// org.freedesktop.appearance color-scheme, follows its SettingChanged signal, and mirrors the value into
// gtk-application-prefer-dark-theme. Without a portal (or with "no preference") GTK's own setting stays.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

namespace platform {

/// What the portal's color-scheme value asks of GTK: dark (1), light (2), or GTK's own choice (0 and
/// anything unknown).
std::optional<bool> prefer_dark_for_portal_value(guint32 value);

class DesktopColorScheme {
public:
    /// Starts following the portal on the session bus; needs GTK to be initialised. Main thread only.
    DesktopColorScheme();
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

private:
    static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
    static void on_portal_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer self);
    static void on_read_one(GObject* source, GAsyncResult* result, gpointer self);
    static void on_read(GObject* source, GAsyncResult* result, gpointer self);
    static void on_setting_changed(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* signal, GVariant* parameters,
                                   gpointer self);

    void read_color_scheme(const char* method, GAsyncReadyCallback done);
    /// Applies a portal value (any nesting of variants around a uint32); other types are ignored.
    void apply(GVariant* value);

    GtkSettings* settings_ = nullptr;  // not owned: GTK's default settings live as long as the display
    gboolean gtk_prefers_dark_ = FALSE;
    GCancellable* cancellable_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    guint watch_ = 0;
    guint subscription_ = 0;
};

}  // namespace platform
