#include "window_placement.hpp"

#include <gdk/gdkx.h>

namespace platform {

namespace {

app::Rect scaled(const GdkRectangle& r, int scale) {
    return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

app::Rect monitor_rect(GdkMonitor* monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    return scaled(area, gdk_monitor_get_scale_factor(monitor));
}

// The window draws its own frame (client-side decorations), and the toolkit keeps an invisible
// margin around it for the shadow and the resize edges. The frame extents include that margin,
// while a move places the visible frame, so the geometry here is the visible frame: the part a
// monitor has to show, and what centring centres. The margin is published to the window manager
// when there is a compositor (exact per side); without one it is the resize border, the same on
// every side.
std::optional<app::Rect> visible_frame(GtkWindow* window, GdkWindow* gdk) {
    const int scale = gdk_window_get_scale_factor(gdk);
    GdkRectangle extents;
    gdk_window_get_frame_extents(gdk, &extents);
    const app::Rect frame = scaled(extents, scale);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    app::Rect visible{frame.x + (frame.width - width * scale) / 2, frame.y + (frame.height - height * scale) / 2,
                      width * scale, height * scale};

    GdkAtom type = GDK_NONE;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    if (gdk_property_get(gdk, gdk_atom_intern_static_string("_GTK_FRAME_EXTENTS"),
                         gdk_atom_intern_static_string("CARDINAL"), 0, 4, FALSE, &type, &format, &length, &data)) {
        // 32-bit items arrive as longs: left, right, top, bottom.
        if (format == 32 && length == 4 * gint(sizeof(long))) {
            const long* margin = reinterpret_cast<const long*>(data);
            visible.x = frame.x + std::int32_t(margin[0]);
            visible.y = frame.y + std::int32_t(margin[2]);
        }
        g_free(data);
    }
    if (visible.width <= 0 || visible.height <= 0) return std::nullopt;
    return visible;
}

// Only X11 tells a client where its window is and lets it move it; elsewhere the compositor
// places windows, so there is no geometry to read.
std::optional<app::WindowGeometry> read_geometry(GtkWindow* window, GdkWindow* gdk) {
    GdkDisplay* display = gdk_window_get_display(gdk);
    if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
    auto frame = visible_frame(window, gdk);
    if (!frame) return std::nullopt;
    app::WindowGeometry geometry{*frame, {}};
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) geometry.monitors.push_back(monitor_rect(monitor));
    }
    return geometry;
}

guint32 user_time(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
    return GDK_CURRENT_TIME;
}

void on_active_changed(GtkWindow* window, GParamSpec*, gpointer) {
    if (gtk_window_is_active(window)) gtk_window_set_urgency_hint(window, FALSE);
}

// The taskbar entry asks for attention until the user is at the window; a window that is
// already active has nothing to ask for.
void request_attention(GtkWindow* window) {
    if (g_signal_handler_find(window, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                              reinterpret_cast<gpointer>(on_active_changed), nullptr) == 0) {
        g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);
    }
    gtk_window_set_urgency_hint(window, TRUE);
    on_active_changed(window, nullptr, nullptr);
}

}  // namespace

app::WindowSnapshot read_window_snapshot(GtkWindow* window) {
    app::WindowSnapshot snapshot;
    snapshot.visible = gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk) return snapshot;  // never realized: no state, no position
    const GdkWindowState state = gdk_window_get_state(gdk);
    snapshot.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    snapshot.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    snapshot.geometry = read_geometry(window, gdk);
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(gdk_window_get_display(gdk)))
        snapshot.primary = monitor_rect(primary);
    return snapshot;
}

void apply_move(GtkWindow* window, const app::MovePlan& plan) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    const int scale = gdk ? gdk_window_get_scale_factor(gdk) : 1;
    if (plan.remaximize) gtk_window_unmaximize(window);
    // For a hidden window the toolkit only remembers the position for the next show, and skips it
    // there when it equals the position it asked for last, even though the window has been moved
    // since (dragged by the user, or its monitor gone). So the window itself is moved as well.
    if (gdk && !gtk_widget_get_mapped(GTK_WIDGET(window))) {
        GdkRectangle extents;
        gdk_window_get_frame_extents(gdk, &extents);
        if (auto visible = visible_frame(window, gdk)) {
            const int margin_x = visible->x / scale - extents.x;
            const int margin_y = visible->y / scale - extents.y;
            gdk_window_move(gdk, plan.to.x / scale - margin_x, plan.to.y / scale - margin_y);
        }
    }
    gtk_window_move(window, plan.to.x / scale, plan.to.y / scale);
    if (plan.remaximize) gtk_window_maximize(window);
}

void reveal_window(GtkWindow* window) {
    if (auto plan = app::reveal_placement(read_window_snapshot(window))) apply_move(window, *plan);
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_deiconify(window);
    gtk_window_present_with_time(window, user_time(window));
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_keep_above(window, FALSE);
    request_attention(window);
}

void place_at_start_up(GtkWindow* window) {
    if (auto plan = app::start_up_placement(read_window_snapshot(window))) apply_move(window, *plan);
}

}  // namespace platform
