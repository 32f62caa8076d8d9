#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/shell.h"

namespace kelvora::platform::gtk {

// Registers the private scheme on the context and serves it with handler.
void registerScheme(WebKitWebContext* context, const app::AppContext& app, const SchemeHandler* handler);

// Injects the page's bridge object and routes its calls to dispatch.
void installBridge(WebKitUserContentManager* manager, WebKitWebView* view, const app::AppContext& app,
                   const CommandHandler* dispatch);

}  // namespace kelvora::platform::gtk
