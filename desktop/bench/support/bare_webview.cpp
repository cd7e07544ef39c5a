// The start-up benchmark's floor: a bare WebKitGTK window with an empty page, nothing of the desk.
// It writes one line to its standard output once the page has painted its first frame (a
// callback of the animation frame after the first one) and then waits to be killed. With
// "--script" the window stays hidden, like the desk's before its reveal, and the line comes as
// soon as the page's script has run.
#include <string_view>

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* painted_page =
    "<html><body><script>"
    "requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.painted.postMessage(1)));"
    "</script></body></html>";
constexpr const char* script_page =
    "<html><body><script>window.webkit.messageHandlers.painted.postMessage(1);</script></body></html>";

void painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    constexpr char line[] = "painted\n";
    (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
}

}  // namespace

int main(int argc, char** argv) {
    const bool script_only = argc > 1 && std::string_view(argv[1]) == "--script";
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1240, 800);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "painted");
    g_signal_connect(content, "script-message-received::painted", G_CALLBACK(painted), nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), script_only ? script_page : painted_page, "about:blank");
    if (script_only) {
        gtk_widget_show(view);
        gtk_widget_realize(window);
    } else {
        gtk_widget_show_all(window);
    }
    gtk_main();
    return 0;
}
