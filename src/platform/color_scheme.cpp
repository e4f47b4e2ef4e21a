/*
 * Follows the session bus asynchronously and writes the outcome to one property of GTK's default
 * settings. The constructor starts a chain that continues from the main loop: the bus connection
 * arrives, the change signal is subscribed, the portal's name is watched, and each appearance of
 * that name triggers a read. Read replies and change signals both end in apply(), which unwraps
 * the value and sets the property. The callbacks receive the object as a raw pointer, so the
 * destructor has to cut off each source, and callbacks look at the result before they touch that
 * pointer.
 */
#include "color_scheme.hpp"

#include <cstring>

namespace platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

bool cancelled(const GError* error) {
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

// An empty answer does not mean light: apply() turns it into the value GTK had at startup.
std::optional<bool> prefer_dark_for_portal_value(guint32 value) {
    switch (value) {
        case 1: return true;
        case 2: return false;
        default: return std::nullopt;
    }
}

DesktopColorScheme::DesktopColorScheme() {
    settings_ = gtk_settings_get_default();
    // Without default settings nothing is started; the destructor then finds null and zero members
    // and skips them.
    if (!settings_) return;
    // Read before the first apply(), which overwrites this same property. Later there would be no
    // way to tell GTK's own choice from a mirrored one.
    g_object_get(settings_, kPreferDark, &gtk_prefers_dark_, nullptr);
    cancellable_ = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_, on_bus, this);
}

DesktopColorScheme::~DesktopColorScheme() {
    if (cancellable_) {
        // Pending calls still run their callbacks after this, with a cancelled error and a pointer
        // to an object that is gone. That is why the callbacks check the result first.
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    if (watch_) g_bus_unwatch_name(watch_);
    if (bus_) {
        if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
}

void DesktopColorScheme::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    // Also taken after cancellation, so `data` must not be used above this point.
    if (!bus) {
        // No session bus: GTK's own setting is all there is.
        g_clear_error(&error);
        return;
    }
    auto* self = static_cast<DesktopColorScheme*>(data);
    // The finish call handed over a reference, which the destructor releases.
    self->bus_ = bus;
    // Subscribed before the first read, so a change that races the read is not lost.
    self->subscription_ = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance,
        G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, self, nullptr);
    // The portal may start after the program (or restart): read the value whenever it appears.
    self->watch_ = g_bus_watch_name_on_connection(bus, kPortalName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                                                  on_portal_appeared, nullptr, self, nullptr);
}

// Runs at once if the portal already owns its name, and again after each restart, so a restarted
// portal is read afresh.
void DesktopColorScheme::on_portal_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    static_cast<DesktopColorScheme*>(data)->read_color_scheme("ReadOne", on_read_one);
}

// Sends one read of the colour scheme. Requiring the type "(v)" turns a reply of another shape
// into an error, so `done` sees a null reply instead of an unexpected value.
void DesktopColorScheme::read_color_scheme(const char* method, GAsyncReadyCallback done) {
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, kSettingsInterface, method,
                           g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, done, this);
}

void DesktopColorScheme::on_read_one(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Comes before the cast: after cancellation the object may no longer exist, and the fallback
    // below would call into it.
    if (cancelled(error)) {
        g_error_free(error);
        return;
    }
    auto* self = static_cast<DesktopColorScheme*>(data);
    if (!reply) {
        // Portals before version 2 only have the older Read, which wraps the value once more.
        if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
            self->read_color_scheme("Read", on_read);
        g_error_free(error);
        return;
    }
    self->apply(reply);
    g_variant_unref(reply);
}

void DesktopColorScheme::on_read(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // Cancelled, or the desktop publishes no colour scheme: GTK's own setting stays.
        g_error_free(error);
        return;
    }
    static_cast<DesktopColorScheme*>(data)->apply(reply);
    g_variant_unref(reply);
}

void DesktopColorScheme::on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                            const gchar*, GVariant* parameters, gpointer data) {
    // g_variant_get needs a value that matches its format string, so other shapes are dropped
    // first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The "&s" strings point into `parameters` and are not freed; "v" yields a new reference to
    // the content, which is released below.
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    // The subscription filters on the namespace, but other appearance keys arrive here too.
    if (std::strcmp(ns, kAppearance) == 0 && std::strcmp(key, kColorScheme) == 0)
        static_cast<DesktopColorScheme*>(data)->apply(value);
    g_variant_unref(value);
}

void DesktopColorScheme::apply(GVariant* value) {
    // An own reference lets the loop release each level alike while the caller keeps its own.
    GVariant* inner = g_variant_ref(value);
    // Peels one layer per pass. A Read reply (<<uint32 1>>) becomes <<uint32 1>>, then <uint32 1>,
    // then uint32 1; a ReadOne reply needs two passes, and a value from the signal is usually bare
    // already.
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT) ||
           g_variant_is_of_type(inner, G_VARIANT_TYPE("(v)"))) {
        GVariant* next = g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)
                             ? g_variant_get_variant(inner)
                             : g_variant_get_child_value(inner, 0);
        g_variant_unref(inner);
        inner = next;
    }
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
        const std::optional<bool> dark = prefer_dark_for_portal_value(g_variant_get_uint32(inner));
        const gboolean wanted = dark ? gboolean(*dark) : gtk_prefers_dark_;
        gboolean current = FALSE;
        g_object_get(settings_, kPreferDark, &current, nullptr);
        // Setting a property notifies its listeners even when the value is the same, so an
        // unchanged value is not written.
        if (current != wanted) g_object_set(settings_, kPreferDark, wanted, nullptr);
    }
    g_variant_unref(inner);
}

}  // namespace platform
