#include <algorithm>

#include "platform/gtk/gtk_shell.h"

namespace kelvora::platform::gtk {

// One open save dialog and the download that waits for its answer.
struct Downloads::PendingSave {
    Downloads* downloads;
    GObjectPtr<WebKitDownload> download;
    GtkFileChooserNative* chooser;  // its own reference, given up once answered
    bool answered = false;
};

void Downloads::attach(WebKitNetworkSession* session, GtkWindow* parent) {
    parent_ = parent;
    g_signal_connect(session, "download-started", G_CALLBACK(onStarted), this);
}

void Downloads::permit(std::string uri) { permitted_.push_back(std::move(uri)); }

bool Downloads::takePermit(std::string_view uri) {
    const auto found = std::find(permitted_.begin(), permitted_.end(), uri);
    if (found == permitted_.end()) return false;
    permitted_.erase(found);
    return true;
}

void Downloads::onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
    auto* downloads = static_cast<Downloads*>(self);
    if (downloads->changed_) {
        downloads->changed_("started");
        // A download that fails, or is cancelled, says so before it says "finished".
        g_signal_connect(download, "failed", G_CALLBACK(onFailed), nullptr);
        g_signal_connect(download, "finished", G_CALLBACK(onEnded), self);
    }
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    // Anything the navigation rule did not let through (a context-menu download of
    // a link, a download a script started on its own) never reaches the disk.
    if (!downloads->takePermit(uri ? uri : "")) {
        webkit_download_cancel(download);
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), self);
}

gboolean Downloads::onDecideDestination(WebKitDownload* download, const char* suggestedName, gpointer self) {
    auto* downloads = static_cast<Downloads*>(self);
    // One question at a time: a page cannot stack up dialogs (or files) with one click.
    if (downloads->asking_) webkit_download_cancel(download);
    else downloads->askWhereToSave(download, suggestedName);
    return TRUE;  // the destination follows from the dialog's answer
}

namespace {
constexpr const char* failedMark = "kelvora-failed";
}

void Downloads::onFailed(WebKitDownload* download, GError*, gpointer) {
    g_object_set_data(G_OBJECT(download), failedMark, download);
}

void Downloads::onEnded(WebKitDownload* download, gpointer self) {
    const bool saved = g_object_get_data(G_OBJECT(download), failedMark) == nullptr;
    static_cast<Downloads*>(self)->changed_(saved ? "saved" : "unsaved");
}

void Downloads::askWhereToSave(WebKitDownload* download, const char* suggestedName) {
    // Without user-dirs.dirs the Downloads folder is the home folder.
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const GObjectPtr<GFile> folderFile(g_file_new_for_path(folder ? folder : g_get_home_dir()));
    // GTK 4's save dialog always asks before it replaces an existing file.
    auto* chooser = gtk_file_chooser_native_new("حفظ الملف", parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_حفظ", "_إلغاء");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folderFile.get(), nullptr);
    const GCharPtr name(g_path_get_basename(suggestedName && *suggestedName ? suggestedName : "download"));
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.get());

    asking_ = true;
    auto owned = std::make_unique<PendingSave>(PendingSave{this, newReference(download), chooser});
    auto* pending = owned.get();
    g_signal_connect_data(chooser, "response", G_CALLBACK(onResponse), handOver(std::move(owned)),
                          [](gpointer p, GClosure*) { destroyHandedOver<PendingSave>(p); }, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    if (!answerer_) return;

    // Automation: the answer comes from the test once the dialog is open, with what it shows.
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<PendingSave*>(data);
            auto* fileChooser = GTK_FILE_CHOOSER(pending->chooser);
            SaveDialog shown;
            const GObjectPtr<GFile> current(gtk_file_chooser_get_current_folder(fileChooser));
            // Shown on a folder it has not taken yet (the dialog before it was just closed): ask again.
            if (!current) return G_SOURCE_CONTINUE;
            const GCharPtr currentPath(g_file_get_path(current.get()));
            const GCharPtr currentName(gtk_file_chooser_get_current_name(fileChooser));
            shown.folder = currentPath ? currentPath.get() : "";
            shown.name = currentName ? currentName.get() : "";
            const auto answer = pending->downloads->answerer_(shown);
            gtk_native_dialog_hide(GTK_NATIVE_DIALOG(pending->chooser));
            settle(*pending, answer);
            return G_SOURCE_REMOVE;
        },
        pending);
}

void Downloads::onResponse(GtkNativeDialog* dialog, int response, gpointer data) {
    auto* pending = static_cast<PendingSave*>(data);
    SaveAnswer answer;
    if (response == GTK_RESPONSE_ACCEPT) {
        const GObjectPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
        const GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
        if (path) answer.path = path.get();
        answer.overwriteConfirmed = true;
    }
    settle(*pending, answer);
}

void Downloads::settle(PendingSave& pending, const SaveAnswer& answer) {
    if (pending.answered) return;
    pending.answered = true;
    pending.downloads->asking_ = false;
    auto* download = pending.download.get();
    // Replacing a file is allowed only when the dialog asked and the user agreed.
    // The host checks it itself: WebKit writes a blob download over an existing
    // file whatever its allow-overwrite flag says.
    const bool exists = answer.path && g_file_test(answer.path->c_str(), G_FILE_TEST_EXISTS);
    if (!answer.path || (exists && !answer.overwriteConfirmed)) {
        webkit_download_cancel(download);
    } else {
        webkit_download_set_allow_overwrite(download, exists);
        webkit_download_set_destination(download, answer.path->c_str());
    }
    // Gives up the dialog; its last reference takes this record with it.
    g_object_unref(pending.chooser);
}

}  // namespace kelvora::platform::gtk
