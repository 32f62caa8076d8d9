// Baseline for the start benchmark: the least a WebKitGTK program does to show
// a page: one window, one web view with the engine's defaults, a file URL. Runs the same script as the
// host's probe once the page has loaded and prints its result.
//
//   kelvora-bench-bare <index.html> <script.js>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

struct Bare {
    std::string uri;
    std::string script;
    GtkWindow* window = nullptr;
    bool evaluated = false;
};

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* bare = static_cast<Bare*>(data);
    if (event != WEBKIT_LOAD_FINISHED || bare->evaluated) return;
    bare->evaluated = true;
    const auto body = "return JSON.stringify(await (async () => {\n" + bare->script + "\n})());";
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* bare = static_cast<Bare*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                char* text = jsc_value_to_string(value);
                std::cout << "RESULT " << text << std::endl;
                g_free(text);
                g_object_unref(value);
            } else {
                std::cout << "RESULT !error: " << (error ? error->message : "unknown") << std::endl;
                if (error) g_error_free(error);
            }
            gtk_window_close(bare->window);
        },
        bare);
}

void onActivate(GtkApplication* app, gpointer data) {
    auto* bare = static_cast<Bare*>(data);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // Module scripts with a crossorigin attribute are refused from file URLs otherwise,
    // and a page whose bundle never runs would be no fair baseline.
    auto* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), bare);
    bare->window = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_default_size(bare->window, 800, 600);
    gtk_window_set_child(bare->window, GTK_WIDGET(view));
    webkit_web_view_load_uri(view, bare->uri.c_str());
    gtk_window_present(bare->window);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kelvora-bench-bare <index.html> <script.js>\n";
        return 2;
    }
    Bare bare;
    char* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    bare.uri = uri ? uri : "";
    g_free(uri);
    std::ifstream in(argv[2]);
    bare.script.assign(std::istreambuf_iterator<char>(in), {});

    GtkApplication* app = gtk_application_new("com.kelvora.bench.bare", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(onActivate), &bare);
    const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
    g_object_unref(app);
    return status;
}
