#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "platform/gtk/glib_ptr.h"
#include "platform/shell.h"

namespace kelvora::platform::gtk {

// Registers the private scheme on the context and serves it with the configured
// handler; config is kept by reference and must outlive the context.
void registerScheme(WebKitWebContext* context, const ShellConfig& config);

// Injects the page's bridge object and routes its calls to the configured
// dispatcher; config is kept by reference and must outlive the manager.
void installBridge(WebKitUserContentManager* manager, WebKitWebView* view, const ShellConfig& config);

}  // namespace kelvora::platform::gtk
