/* The floor of the start-up figures: a bare GTK window holding one WebKitWebView that loads an empty
 * page, and takes the title the real program's page sets once its page has loaded. Build and measure:
 *   cc -O2 -o build/floor-window bench/floor-window.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
 *   ZUVRA_E2E_BINARY=build/floor-window node bench/startup.mjs
 */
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
    GtkWidget *view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>", NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
