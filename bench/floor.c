/* The floor for start-up and idle memory: a bare GTK 3 window holding one WebKitWebView with a tiny page,
 * nothing else. What a WebKitGTK program cannot go below on this machine. bench/desktop.mjs builds it into
 * build/bench/floor on first use; once its page has loaded it takes the title the real program's page
 * sets, so that `ZUVRA_E2E_BINARY=build/bench/floor node bench/startup.mjs` times it the same way. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer window) {
    (void)view;
    if (event == WEBKIT_LOAD_FINISHED) gtk_window_set_title(GTK_WINDOW(window), "Zuvra Markdown");
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_window_set_title(GTK_WINDOW(window), "floor");
    GtkWidget *view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>floor</p>", NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
