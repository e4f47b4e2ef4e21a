/*
 * Puts a tray icon on the session bus as a StatusNotifierItem and keeps it registered as watchers
 * come and go. The constructor prepares pixmaps and menu, exports the item object, then claims a
 * bus name and looks out for a watcher; the rest happens in main-loop callbacks. Registration
 * starts once both the name and a watcher are there, and an accepted registration leads to asking
 * whether a host draws items. Those two answers decide `shown()`. The callbacks share one `Impl`,
 * whose attempt number and cancellable keep late answers from acting on it.
 */
#include "tray.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
// Must equal the interface name in `kItemXml`, because the change signals in `set_labels` are
// emitted under it.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// Used twice, and both must agree: the menu server exports here, and the item's Menu property
// sends hosts here.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kFailure = "托盘图标创建失败：";

// Hosts pick the pixmap nearest to the size they draw; offering the usual panel sizes spares
// them scaling the large image down themselves.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48, 64};

// Each property here needs a branch in `Tray::Impl::property` that returns exactly the declared
// type; a name without a branch is answered with an error.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
  </interface>
</node>)xml";

// Reads the message without freeing `error`, which stays the caller's. For an error sent by the
// other side, GDBus puts the remote error name before the message; stripping it leaves the
// readable part.
std::string error_text(GError* error) {
    if (!error) return "unknown error";
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return error->message;
}

// Also takes null, as on a successful call, and is then false.
bool cancelled(GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

/// One ARGB32 image in network byte order, as (width, height, bytes).
GVariant* argb_pixmap(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // Rows are addressed through the stride because a pixbuf may pad them, while the output is
    // packed without gaps. In a 16 pixel wide image, pixel x=2, y=1 goes to byte (1 * 16 + 2) * 4
    // = 72.
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::string argb(std::size_t(width) * height * 4, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const guchar* rgba = pixels + y * stride + x * channels;
            char* out = argb.data() + (std::size_t(y) * width + x) * 4;
            // Alpha comes first, then red, green and blue. An image without an alpha channel
            // counts as fully opaque.
            out[0] = char(channels == 4 ? rgba[3] : 0xff);
            out[1] = char(rgba[0]);
            out[2] = char(rgba[1]);
            out[3] = char(rgba[2]);
        }
    }
    // The array copies the bytes, so the local string may go. The result is floating, and the
    // builder that receives it takes it over.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    return g_variant_new("(ii@ay)", width, height, bytes);
}

/// The window icon at its own size and the smaller panel sizes; null when there is no icon.
GVariant* icon_pixmaps(const config::IconImage& icon) {
    // The buffer must hold exactly four bytes a pixel, since the pixbuf reads it unchecked: 32 x
    // 32 needs 4096. Widening to `size_t` first keeps the product from overflowing `int`.
    if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4)
        return nullptr;
    // Wraps the icon's memory without copying it, so `icon` has to stay alive until the pixbuf is
    // released at the end of this function.
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* full = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                icon.width * 4);
    g_bytes_unref(bytes);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (int size : kPixmapSizes) {
        // Scales down only. A 32 x 32 icon gives 16, 22 and 24, and then itself at full size.
        if (size >= icon.width) continue;
        // The height follows the icon's proportions: a 128 x 64 icon at size 48 becomes 48 x 24.
        GdkPixbuf* small = gdk_pixbuf_scale_simple(full, size, size * icon.height / icon.width, GDK_INTERP_HYPER);
        if (!small) continue;
        g_variant_builder_add_value(&builder, argb_pixmap(small));
        g_object_unref(small);
    }
    g_variant_builder_add_value(&builder, argb_pixmap(full));
    g_object_unref(full);
    // Sinking the floating value makes the caller the owner of one reference, which `~Tray` drops.
    return g_variant_ref_sink(g_variant_builder_end(&builder));
}

}  // namespace

// Its address is the user data of the bus and menu callbacks, so it must not move or be freed
// before `~Tray` has detached them.
struct Tray::Impl {
    TrayActions actions;
    app::TrayLabels labels;
    GVariant* pixmaps = nullptr;

    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* node = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    std::string bus_name;
    // In these ids zero means "not set up", which lets the destructor undo a set-up that stopped
    // halfway.
    guint object_id = 0;
    guint owner_id = 0;
    guint watch_id = 0;
    guint host_signal_id = 0;

    DbusmenuServer* menu = nullptr;
    // The two items keep their creation reference so that `set_labels` can rename them later; the
    // menu's root is left to the server.
    DbusmenuMenuitem* show_item = nullptr;
    DbusmenuMenuitem* quit_item = nullptr;

    bool name_owned = false;
    std::string watcher;  // unique name of the watcher; empty while there is none
    // True once the current watcher has accepted the item; cleared when the watcher or our bus
    // name is lost.
    bool registered = false;
    // Whether the watcher reports a program that draws the icons. Without one, a registered item
    // would still be invisible.
    bool host = false;
    guint attempt = 0;     // answers to an earlier registration are stale
    bool settled = false;  // whether set-up has succeeded or reported its failure

    /// The one line that says set-up failed; later trouble (a watcher that goes away and comes
    /// back) is silent, because by then the user has a window to work in.
    void settle(const std::string& failure) {
        // The first outcome wins, and an empty `failure` means success. `registered` and `host` go
        // on changing afterwards, so an icon can still appear after a reported failure.
        if (settled) return;
        settled = true;
        if (failure.empty()) return;
        std::fprintf(stderr, "[tray] 托盘初始化失败：%s\n", failure.c_str());
        std::fflush(stderr);
    }

    void export_item();
    void build_menu();
    void try_register();
    void query_host();
    GVariant* property(const char* name) const;
};

namespace {

// One call to the watcher. Its answer is handled only while the tray still exists (the call is
// cancelled with it) and no newer attempt has started since.
struct WatcherCall {
    Tray::Impl* impl;
    guint number;
    void (*on_answer)(Tray::Impl&, GVariant* reply, GError* error);
};

// Sends to the watcher's unique name, so a call meant for one watcher cannot land on its
// successor. `parameters` may be floating; the call takes it over. `on_answer` gets a null `reply`
// on failure and must not free either argument.
void call_watcher(Tray::Impl& impl, const char* interface, const char* method, GVariant* parameters,
                  const GVariantType* reply_type,
                  void (*on_answer)(Tray::Impl&, GVariant* reply, GError* error)) {
    g_dbus_connection_call(
        impl.bus, impl.watcher.c_str(), kWatcherPath, interface, method, parameters, reply_type,
        G_DBUS_CALL_FLAGS_NONE, -1, impl.cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* call = static_cast<WatcherCall*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // The order matters: after a cancellation `impl` may already be destroyed, so the
            // attempt number may be read only once cancellation is ruled out.
            if (!cancelled(error) && call->number == call->impl->attempt) call->on_answer(*call->impl, reply, error);
            if (reply) g_variant_unref(reply);
            g_clear_error(&error);
            // GIO runs this callback once per call, cancelled or not, so the record is released
            // here on each path.
            delete call;
        },
        new WatcherCall{&impl, impl.attempt, on_answer});
}

}  // namespace

void Tray::Impl::build_menu() {
    auto item = [this](const std::string& label, void (*on_activated)(DbusmenuMenuitem*, guint, Impl*)) {
        DbusmenuMenuitem* mi = dbusmenu_menuitem_new();
        dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
        g_signal_connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_activated), this);
        return mi;
    };
    show_item = item(labels.show, [](DbusmenuMenuitem*, guint, Impl* self) {
        if (self->actions.show) self->actions.show();
    });
    quit_item = item(labels.quit, [](DbusmenuMenuitem*, guint, Impl* self) {
        if (self->actions.quit) self->actions.quit();
    });
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    dbusmenu_menuitem_child_append(root, show_item);
    dbusmenu_menuitem_child_append(root, quit_item);
    menu = dbusmenu_server_new(kMenuPath);
    dbusmenu_server_set_root(menu, root);
    // The server holds its own reference to the root, which in turn holds the two items.
    g_object_unref(root);
}

GVariant* Tray::Impl::property(const char* name) const {
    if (!std::strcmp(name, "Category")) return g_variant_new_string("ApplicationStatus");
    if (!std::strcmp(name, "Id")) return g_variant_new_string("main");
    if (!std::strcmp(name, "Title")) return g_variant_new_string(labels.title.c_str());
    if (!std::strcmp(name, "Status")) return g_variant_new_string("Active");
    if (!std::strcmp(name, "IconName")) return g_variant_new_string("");
    // The getter's caller consumes the value it gets. The extra reference keeps the stored pixmaps
    // alive for the next read.
    if (!std::strcmp(name, "IconPixmap")) return g_variant_ref(pixmaps);
    if (!std::strcmp(name, "ToolTip")) {
        GVariant* no_icon = g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
        return g_variant_new("(s@a(iiay)ss)", "", no_icon, labels.title.c_str(), "");
    }
    if (!std::strcmp(name, "ItemIsMenu")) return g_variant_new_boolean(FALSE);
    if (!std::strcmp(name, "Menu")) return g_variant_new_object_path(kMenuPath);
    return nullptr;
}

void Tray::Impl::export_item() {
    static const GDBusInterfaceVTable vtable = {
        // Only a left click means anything: it shows the window. The host opens the menu itself
        // on a right click, and the middle button and the wheel do nothing.
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
            auto* self = static_cast<Impl*>(data);
            // Answers each method with an empty result, including those that do nothing, so the
            // host is not left waiting. The answer goes out before the window is shown.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (!std::strcmp(method, "Activate") && self->actions.show) self->actions.show();
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
           gpointer data) -> GVariant* {
            GVariant* value = static_cast<const Impl*>(data)->property(name);
            // GDBus requires a getter that returns null to set the error.
            if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
            return value;
        },
        nullptr,
        {},
    };
    GError* error = nullptr;
    node = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (node) {
        object_id = g_dbus_connection_register_object(bus, kItemPath, node->interfaces[0], &vtable, this, nullptr,
                                                      &error);
    }
    // A description that fails to parse and a refused registration both leave `object_id` at zero,
    // which is what makes the constructor stop.
    if (!object_id) settle(kFailure + error_text(error));
    g_clear_error(&error);
}

void Tray::Impl::query_host() {
    // Sends the current attempt number without raising it, so a newer registration or a vanished
    // watcher makes the answer stale.
    if (watcher.empty()) return;
    call_watcher(*this, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                 [](Impl& self, GVariant* reply, GError*) {
                     // A watcher that does not say is taken at its word that it shows items.
                     bool host = true;
                     if (reply) {
                         GVariant* value = nullptr;
                         g_variant_get(reply, "(v)", &value);
                         if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) host = g_variant_get_boolean(value);
                         g_variant_unref(value);
                     }
                     // Set-up ends here when registration worked. Later host changes come through
                     // here too, updating `host` while `settle` stays silent.
                     self.host = host;
                     self.settle(host ? "" : std::string(kFailure) + "没有显示托盘图标的程序（StatusNotifierHost）");
                 });
}

void Tray::Impl::try_register() {
    // The name and the watcher can turn up in either order. Each callback tries, the earlier one
    // returns here, and the later one registers.
    if (!name_owned || watcher.empty()) return;
    // Raised before the call so that it carries the new number; answers to older calls no longer
    // match.
    ++attempt;
    call_watcher(*this, kWatcherInterface, "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name.c_str()),
                 nullptr, [](Impl& self, GVariant* reply, GError* error) {
                     // No reply type is demanded, so any successful reply, even an empty one,
                     // counts as accepted.
                     self.registered = reply != nullptr;
                     if (reply) self.query_host();
                     else self.settle(kFailure + error_text(error));
                 });
}

Tray::Tray(const config::IconImage& icon, const app::TrayLabels& labels, TrayActions actions)
    : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.actions = std::move(actions);
    s.labels = labels;
    s.pixmaps = icon_pixmaps(icon);
    if (!s.pixmaps) {
        // The object stays usable without an icon: `shown()` is false and `set_labels` merely
        // stores the labels.
        s.settle("缺少默认窗口图标，无法创建托盘");
        return;
    }
    GError* error = nullptr;
    s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!s.bus) {
        s.settle(kFailure + error_text(error));
        g_clear_error(&error);
        return;
    }
    s.build_menu();
    // Object and menu are set up before the name is claimed, so a host that reacts to the
    // registration finds them in place.
    s.export_item();
    if (!s.object_id) return;

    // The process id keeps two running instances apart: process 4321 claims
    // `org.kde.StatusNotifierItem-4321-1`. Without queueing, a name already taken is reported as
    // lost at once.
    s.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    s.owner_id = g_bus_own_name_on_connection(
        s.bus, s.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<Impl*>(data);
            self->name_owned = true;
            self->try_register();
        },
        [](GDBusConnection*, const gchar* name, gpointer data) {
            auto* self = static_cast<Impl*>(data);
            self->name_owned = false;
            self->registered = false;
            self->settle(std::string(kFailure) + "无法取得总线名 " + name);
        },
        &s, nullptr);

    // A watcher that starts later (a panel that comes up after the program) or restarts gets the
    // item registered again.
    s.watch_id = g_bus_watch_name_on_connection(
        s.bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
            auto* self = static_cast<Impl*>(data);
            self->watcher = owner;
            self->try_register();
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<Impl*>(data);
            self->watcher.clear();
            self->registered = false;
            self->host = false;
            // Makes answers from the vanished watcher stale. If call 1 is still under way, the
            // number becomes 2 and a late success cannot set `registered` again.
            ++self->attempt;
            self->settle(std::string(kFailure) + "会话总线上没有托盘服务（" + kWatcherName + "）");
        },
        &s, nullptr);

    // Subscribed without a sender because the watcher's unique name changes when it restarts; the
    // callback compares it with the current one instead.
    s.host_signal_id = g_dbus_connection_signal_subscribe(
        s.bus, nullptr, kWatcherInterface, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal, GVariant*,
           gpointer data) {
            auto* self = static_cast<Impl*>(data);
            if (self->watcher != (sender ? sender : "")) return;
            if (!std::strcmp(signal, "StatusNotifierHostRegistered") ||
                !std::strcmp(signal, "StatusNotifierHostUnregistered")) {
                // Before registration there is no need to ask, as a successful registration
                // queries the host itself.
                if (self->registered) self->query_host();
            }
        },
        &s, nullptr);
}

Tray::~Tray() {
    Impl& s = *impl_;
    // Comes first so that calls under way end as cancelled; their callbacks run later from the
    // main loop and then leave the freed `Impl` alone.
    g_cancellable_cancel(s.cancellable);
    if (s.host_signal_id) g_dbus_connection_signal_unsubscribe(s.bus, s.host_signal_id);
    if (s.watch_id) g_bus_unwatch_name(s.watch_id);
    if (s.owner_id) g_bus_unown_name(s.owner_id);
    if (s.object_id) g_dbus_connection_unregister_object(s.bus, s.object_id);
    // The menu library may still hold the items for a moment (an event it handles in an idle).
    for (DbusmenuMenuitem* item : {s.show_item, s.quit_item}) {
        if (!item) continue;
        // A click delivered after this point would otherwise reach the freed `Impl`.
        g_signal_handlers_disconnect_by_data(item, &s);
        g_object_unref(item);
    }
    if (s.menu) g_object_unref(s.menu);
    if (s.node) g_dbus_node_info_unref(s.node);
    if (s.pixmaps) g_variant_unref(s.pixmaps);
    // Released after the unsubscribe and unregister calls above, which still need the connection.
    if (s.bus) g_object_unref(s.bus);
    g_object_unref(s.cancellable);
}

void Tray::set_labels(const app::TrayLabels& labels) {
    Impl& s = *impl_;
    // Stored before the signals go out, because a host answers them by reading Title and ToolTip
    // again through `property`.
    s.labels = labels;
    if (s.show_item) dbusmenu_menuitem_property_set(s.show_item, DBUSMENU_MENUITEM_PROP_LABEL, labels.show.c_str());
    if (s.quit_item) dbusmenu_menuitem_property_set(s.quit_item, DBUSMENU_MENUITEM_PROP_LABEL, labels.quit.c_str());
    // Without an exported object there is nothing a host could read again, so no signal is sent.
    if (!s.object_id) return;
    g_dbus_connection_emit_signal(s.bus, nullptr, kItemPath, kItemInterface, "NewTitle", nullptr, nullptr);
    g_dbus_connection_emit_signal(s.bus, nullptr, kItemPath, kItemInterface, "NewToolTip", nullptr, nullptr);
}

// False while either answer is outstanding, so a window is not counted as recoverable from the
// tray too early.
bool Tray::shown() const { return impl_->registered && impl_->host; }

}  // namespace platform
