#include "clipboard.hpp"

#include <gtk/gtk.h>

namespace platform {

namespace {

struct RichContent {
    std::string html;
    std::string text;
};

// Target info of the HTML; the text targets GTK adds get the other.
constexpr guint kHtmlTarget = 1;
constexpr guint kTextTarget = 2;

void give_content(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
    const auto* content = static_cast<const RichContent*>(data);
    const GdkAtom target = gtk_selection_data_get_target(selection);
    const auto give_bytes = [&](const std::string& bytes) {
        gtk_selection_data_set(selection, target, 8, reinterpret_cast<const guchar*>(bytes.data()),
                               static_cast<gint>(bytes.size()));
    };
    if (info == kHtmlTarget) {
        give_bytes(content->html);
    } else if (target == gdk_atom_intern_static_string("text/plain;charset=utf-8")) {
        // GTK would write every line end as CR LF here; the Markdown goes as it was written.
        give_bytes(content->text);
    } else {
        gtk_selection_data_set_text(selection, content->text.data(), static_cast<gint>(content->text.size()));
    }
}

void drop_content(GtkClipboard*, gpointer data) { delete static_cast<RichContent*>(data); }

}  // namespace

std::optional<std::string> offer_rich_clipboard(std::string html, std::string text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard) return std::string("无法访问剪贴板");
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(list, gdk_atom_intern_static_string("text/html"), 0, kHtmlTarget);
    gtk_target_list_add_text_targets(list, kTextTarget);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);

    auto* content = new RichContent{std::move(html), std::move(text)};
    // On success GTK frees the content through drop_content once another owner takes over.
    const gboolean taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                       give_content, drop_content, content);
    gtk_target_table_free(targets, count);
    if (!taken) {
        delete content;
        return std::string("无法写入剪贴板");
    }
    // A clipboard manager may keep both forms after the program quits.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return std::nullopt;
}

}  // namespace platform
