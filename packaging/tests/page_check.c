// Test-only module, preloaded (LD_PRELOAD) into the host as it is unpacked from its package, so
// that the shipped executable itself is checked without a test hook of its own. It follows the
// host's call that loads the main window's page, waits for that page to show the sign-in screen
// with its fonts, prints what the page shows as one line "PAGE <json>", optionally saves a
// snapshot, prints "READY", and closes the window on SIGUSR1 so that the host ends as it would
// for a person closing it.
//
//   LD_PRELOAD=libkelvora-page-check.so [KELVORA_PAGE_CHECK_PNG=out.png] kelvora
#define _GNU_SOURCE
#include <dlfcn.h>
#include <glib-unix.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit/webkit.h>

static const char pageScript[] =
    "const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));\n"
    "const deadline = Date.now() + 30000;\n"
    "while (!document.querySelector('.login-card .login-form button[type=submit]')) {\n"
    "  if (Date.now() > deadline) throw new Error('no sign-in screen at ' + location.href);\n"
    "  await sleep(50);\n"
    "}\n"
    "// fonts.ready can resolve before the first face is asked for: wait for the Arabic face itself.\n"
    "while (![...document.fonts].some((f) => f.family === 'Tajawal' && f.status === 'loaded' &&\n"
    "                                        /U\\+0*600-0*6FF/i.test(f.unicodeRange))) {\n"
    "  if (Date.now() > deadline) break;\n"
    "  await sleep(50);\n"
    "}\n"
    "// The Arabic face's file, as the stylesheet names it and as the page's origin serves it.\n"
    "const faceRules = [...document.styleSheets].flatMap((sheet) =>\n"
    "  [...sheet.cssRules].filter((rule) => rule instanceof CSSFontFaceRule).map((rule) => [sheet.href, rule]));\n"
    "const [sheetHref, arabicRule] = faceRules.find(([, rule]) =>\n"
    "  rule.style.getPropertyValue('font-family').includes('Tajawal') && /tajawal-arabic-400/.test(rule.style.getPropertyValue('src'))) ?? [];\n"
    "let arabicFile = null;\n"
    "if (arabicRule) {\n"
    "  const url = new URL(/url\\(\"?([^\")]+)/.exec(arabicRule.style.getPropertyValue('src'))[1], sheetHref).href;\n"
    "  const response = await fetch(url);\n"
    "  const bytes = new Uint8Array(await response.arrayBuffer());\n"
    "  arabicFile = { url, status: response.status, type: response.headers.get('content-type'),\n"
    "    magic: String.fromCharCode(...bytes.slice(0, 4)), size: bytes.length };\n"
    "}\n"
    "return JSON.stringify({\n"
    "  url: location.href,\n"
    "  hash: location.hash,\n"
    "  title: document.title,\n"
    "  card: !!document.querySelector('.glass-panel.login-card'),\n"
    "  heading: document.querySelector('.login-card h1')?.textContent.trim(),\n"
    "  labels: [...document.querySelectorAll('.login-form label')].map((l) => l.firstChild.textContent.trim()),\n"
    "  submit: document.querySelector('.login-form button[type=submit]').textContent.trim(),\n"
    "  direction: getComputedStyle(document.body).direction,\n"
    "  loadedFaces: [...document.fonts].filter((f) => f.status === 'loaded')\n"
    "    .map((f) => f.family + ' ' + f.weight + ' ' + f.unicodeRange.split(',')[0].trim()),\n"
    "  arabicFile,\n"
    "});\n";

static WebKitWebView *checkedView;
static gboolean started;

static gboolean closeWindow(gpointer data) {
    (void)data;
    GtkRoot *root = gtk_widget_get_root(GTK_WIDGET(checkedView));
    if (GTK_IS_WINDOW(root)) gtk_window_close(GTK_WINDOW(root));
    return G_SOURCE_REMOVE;
}

static void ready(void) {
    puts("READY");
    fflush(stdout);
    g_unix_signal_add(SIGUSR1, closeWindow, NULL);
}

static void snapshotSaved(GObject *source, GAsyncResult *result, gpointer path) {
    GError *error = NULL;
    GdkTexture *texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!texture || !gdk_texture_save_to_png(texture, path))
        fprintf(stderr, "page-check: no snapshot saved to %s%s%s\n", (const char *)path, error ? ": " : "",
                error ? error->message : "");
    g_clear_error(&error);
    if (texture) g_object_unref(texture);
    ready();
}

static void pageRead(GObject *source, GAsyncResult *result, gpointer data) {
    (void)data;
    GError *error = NULL;
    JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        printf("PAGE-ERROR %s\n", error ? error->message : "no value");
        fflush(stdout);
        g_clear_error(&error);
        ready();
        return;
    }
    char *text = jsc_value_to_string(value);
    printf("PAGE %s\n", text);
    fflush(stdout);
    g_free(text);
    g_object_unref(value);

    const char *png = getenv("KELVORA_PAGE_CHECK_PNG");
    if (png && *png)
        webkit_web_view_get_snapshot(checkedView, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, NULL,
                                     snapshotSaved, (gpointer)png);
    else
        ready();
}

static void loadChanged(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED || started) return;
    started = TRUE;
    webkit_web_view_call_async_javascript_function(view, pageScript, -1, NULL, NULL, NULL, NULL, pageRead, NULL);
}

// The host loads its one page through this call; the real one runs unchanged.
void webkit_web_view_load_uri(WebKitWebView *view, const gchar *uri) {
    static void (*real)(WebKitWebView *, const gchar *);
    if (!real) real = (void (*)(WebKitWebView *, const gchar *))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
    if (!checkedView) {
        checkedView = view;
        g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), NULL);
    }
    real(view, uri);
}
