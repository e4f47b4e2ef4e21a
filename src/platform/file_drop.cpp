#include "file_drop.hpp"

#include "gobject_ptr.hpp"

#include "families/files.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string_view>

namespace platform {

namespace {

// One drag at a time crosses the view. Its data may arrive before the drop (the engine asks for it
// while the pointer moves) or after it, so whichever comes second delivers. The context is held so
// its address cannot be reused by a later drag while it is remembered here.
struct FileDrops {
    FileDropSink sink;
    GObjectPtr<GdkDragContext> context;
    std::vector<std::string> paths;
    bool have_paths = false;
    bool dropped = false;
};

void follow(FileDrops& drops, GdkDragContext* context) {
    if (drops.context.get() == context) return;
    drops.context = GObjectPtr<GdkDragContext>::ref(context);
    drops.paths.clear();
    drops.have_paths = false;
    drops.dropped = false;
}

void deliver(FileDrops& drops) {
    std::vector<std::string> paths = std::move(drops.paths);
    drops.context.reset();
    drops.paths.clear();
    drops.have_paths = false;
    drops.dropped = false;
    drops.sink(std::move(paths));
}

std::vector<std::string> local_paths(GtkSelectionData* data) {
    std::vector<std::string> listed;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return listed;
    for (gchar** uri = uris; *uri; ++uri) listed.emplace_back(*uri);
    g_strfreev(uris);
    return dropped_local_paths(listed);
}

// Drags that start inside this program (text or links dragged within the page) are the page's own.
bool from_outside(GdkDragContext* context) { return gtk_drag_get_source_widget(context) == nullptr; }

void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                      guint, FileDrops* drops) {
    if (!from_outside(context)) return;
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
    follow(*drops, context);
    drops->paths = local_paths(data);
    drops->have_paths = true;
    if (drops->dropped) deliver(*drops);
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, FileDrops* drops) {
    if (!from_outside(context)) return FALSE;
    follow(*drops, context);
    drops->dropped = true;
    if (drops->have_paths) deliver(*drops);
    return FALSE;  // the engine completes the drop as usual
}

}  // namespace

std::vector<std::string> dropped_local_paths(const std::vector<std::string>& uris) {
    std::vector<std::string> paths;
    for (const std::string& uri : uris) {
        gchar* host = nullptr;
        gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
        // A file of another machine is not the local file of the same path.
        const bool remote = host && *host && std::string_view(host) != "localhost";
        g_free(host);
        if (!path) continue;
        std::string local(path);
        g_free(path);
        if (remote) continue;
        if (!families::is_valid_utf8(local)) {
            std::fprintf(stderr, "[app] 略过路径不是有效 UTF-8 的拖入文件\n");
            continue;
        }
        paths.push_back(std::move(local));
    }
    return paths;
}

void watch_file_drops(WebKitWebView* view, FileDropSink sink) {
    auto* drops = new FileDrops{std::move(sink)};
    g_object_set_data_full(G_OBJECT(view), "zuvra-file-drops", drops,
                           +[](gpointer data) { delete static_cast<FileDrops*>(data); });
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), drops);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), drops);
}

}  // namespace platform
