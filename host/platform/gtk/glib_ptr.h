#pragma once

#include <glib-object.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <memory>

namespace kelvora::platform::gtk {

// Gives back what a GLib-style library handed over, with that library's own function.
template <auto release>
struct Releaser {
    template <typename T>
    void operator()(T* pointer) const {
        release(pointer);
    }
};

// Owns one reference or allocation of a GLib-style library until it goes out of scope.
template <typename T, auto release>
using Owned = std::unique_ptr<T, Releaser<release>>;

template <typename T>
using GObjectPtr = Owned<T, g_object_unref>;
using GCharPtr = Owned<gchar, g_free>;
using GErrorPtr = Owned<GError, g_error_free>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GUriPtr = Owned<GUri, g_uri_unref>;
using SoupHeadersPtr = Owned<SoupMessageHeaders, soup_message_headers_unref>;
using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;
using ScriptReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// A reference of its own to an object someone else holds.
template <typename T>
GObjectPtr<T> newReference(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// A C++ object given to a C callback as its user data, and taken back by the
// callback or the destroy function the library calls when it lets go.
template <typename T>
gpointer handOver(std::unique_ptr<T> object) {
    return object.release();
}
template <typename T>
std::unique_ptr<T> takeBack(gpointer data) {
    return std::unique_ptr<T>(static_cast<T*>(data));
}
template <typename T>
void destroyHandedOver(gpointer data) {
    takeBack<T>(data);
}

}  // namespace kelvora::platform::gtk
