#include <cstdlib>
#include <string>

#include "platform/gtk/gtk_shell.h"

namespace kelvora::platform::gtk {
namespace {

// A runaway page is ended by the engine at the host's ceiling instead of taking
// the desk's computer down with it, as long as it yields now and then; the
// host's own watch (page_watch.cpp) covers the one that does not.
constexpr double killThreshold = 1.0;  // ended once it uses the whole limit
constexpr double pollSeconds = 1.0;  // the engine's default looks every 30 s

Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> memoryCeiling(const PageLimits& limits) {
    Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> settings(
        webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(settings.get(), guint(limits.memoryCeilingMiB));
    webkit_memory_pressure_settings_set_kill_threshold(settings.get(), killThreshold);
    webkit_memory_pressure_settings_set_poll_interval(settings.get(), pollSeconds);
    return settings;
}

}  // namespace

GObjectPtr<WebKitNetworkSession> newNetworkSession(const std::string& dataDir, const std::string& cacheDir,
                                                   const PageLimits& limits) {
    // Must come before the first session exists.
    webkit_network_session_set_memory_pressure_settings(memoryCeiling(limits).get());
    return GObjectPtr<WebKitNetworkSession>(webkit_network_session_new(dataDir.c_str(), cacheDir.c_str()));
}

GObjectPtr<WebKitWebContext> newWebContext(const EngineChoices& choices, const PageLimits& limits) {
    const auto ceiling = memoryCeiling(limits);
    GObjectPtr<WebKitWebContext> context(
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", ceiling.get(), nullptr)));
    if (choices.documentCache) webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

GObjectPtr<WebKitSettings> newSettings(const EngineChoices& choices) {
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);  // no inspector for whoever sits at the desk
    webkit_settings_set_enable_fullscreen(settings.get(), FALSE);  // the portal never asks for it
    if (choices.noCompositing)
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (choices.noPageCache) webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    if (choices.noWebGL) webkit_settings_set_enable_webgl(settings.get(), FALSE);
    if (choices.noMedia) {
        webkit_settings_set_enable_media(settings.get(), FALSE);
        webkit_settings_set_enable_mediasource(settings.get(), FALSE);
        webkit_settings_set_enable_webaudio(settings.get(), FALSE);
    }
    return settings;
}

void chooseRendering(const EngineChoices& choices) {
    // Set for this process, and so for the engine's processes it starts, before GTK
    // reads them; no outside value undoes them: the host draws the same way on every desk.
    if (choices.softwareRendering) setenv("GSK_RENDERER", "cairo", 1);
    if (choices.noWindowGL) {
        // GTK would set up GL on opening the display, before anything else can start.
        // Added to any outside flags, not in their place.
        const char* debug = getenv("GDK_DEBUG");
        const std::string flags = debug && *debug ? std::string(debug) + ",gl-disable" : "gl-disable";
        setenv("GDK_DEBUG", flags.c_str(), 1);
    }
    if (choices.noDmabufRenderer) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
}

}  // namespace kelvora::platform::gtk
