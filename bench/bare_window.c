/* The floor of the stack: a bare WebKitGTK window that loads one page, built by the window
 * benchmark. Prints "loaded <uri>" on standard error when the page has finished loading.
 *
 *     bare_window URL [--no-dmabuf] [--policy-never] [--size WIDTHxHEIGHT]
 *
 * The benchmark gives it GDK_GL=disable in its environment for the floor.
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)data;
    if (event == WEBKIT_LOAD_FINISHED) {
        fprintf(stderr, "loaded %s\n", webkit_web_view_get_uri(view));
        fflush(stderr);
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bare_window URL [--no-dmabuf] [--policy-never] [--size WxH]\n");
        return 64;
    }
    gboolean never = FALSE;
    int width = 1200, height = 800;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            sscanf(argv[++i], "%dx%d", &width, &height);
            continue;
        }
        if (strcmp(argv[i], "--no-dmabuf") == 0) {
            setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
        } else if (strcmp(argv[i], "--policy-never") == 0) {
            never = TRUE;
        }
    }
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* view = webkit_web_view_new();
    if (never) {
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
