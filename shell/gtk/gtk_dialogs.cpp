/*
 * Turns each request into a modal GTK dialog over `parent_`, shows it and returns at once; the
 * answer comes later from the main loop. Until then the caller's `done` lives in a heap-allocated
 * `Pending`, whose pointer travels as the signal's user data. The three response handlers keep one
 * order: read the answer or keep the response code, move `done` out, free the `Pending` and the
 * dialog, then call `done` last. By then nothing of the old dialog is needed, so `done` may open
 * another one.
 */
#include "shell/gtk/gtk_dialogs.h"

#include <filesystem>

namespace kvx::shell::gtk {

namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    // A filter without patterns matches no file, so choosing it would show an empty list.
    if (f.extensions.empty()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.empty() ? nullptr : f.name.c_str());
    for (const auto& ext : f.extensions) {
      // Extensions come without their dot: "png" becomes "*.png", while ".png" would become
      // "*..png". A lone "*" stays as it is, because "*.*" would hide names without a dot, such as
      // "Makefile".
      std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    // The new filter has a floating reference, which the chooser takes over, so it is not released
    // here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// A folder becomes the starting folder in either mode. Any other path is split into folder and
// suggested name when saving, but must already exist when opening; otherwise it is ignored and the
// chooser starts where GTK chooses.
void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
  if (path.empty()) return;
  // With an error code these checks return false instead of throwing, so a path that cannot be
  // examined counts as absent.
  std::error_code ec;
  std::filesystem::path p(path);
  if (std::filesystem::is_directory(p, ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.c_str());
  } else if (saving) {
    // For "/tmp/out/a.txt" the chooser starts in "/tmp/out" with "a.txt" typed in. A bare "a.txt"
    // has no parent, and a missing folder is skipped; the name is still suggested in both cases.
    if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec))
      gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  } else if (std::filesystem::exists(p, ec)) {
    gtk_file_chooser_set_filename(chooser, p.c_str());
  }
}

// Carries a callback through the signal's `gpointer`, which has no room for a std::function
// itself. The response handler owns it and deletes it, so that handler must not run twice.
template <class Done>
struct Pending {
  Done done;
};

}  // namespace

void GtkDialogs::open(const OpenRequest& req, std::function<void(std::optional<std::vector<std::string>>)> done) {
  auto action = req.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      req.title.empty() ? (req.directory ? "Select Folder" : "Open File") : req.title.c_str(), parent_, action,
      nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, req.multiple);
  // The patterns describe file names and have no use when folders are picked.
  if (!req.directory) add_filters(chooser, req.filters);
  apply_default_path(chooser, req.default_path, false);
  using Done = std::function<void(std::optional<std::vector<std::string>>)>;
  auto* pending = new Pending<Done>{std::move(done)};
  // The unary plus turns the lambda into a plain function pointer for G_CALLBACK. This works only
  // while it captures nothing, hence all its state comes through `data`.
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* p = static_cast<Pending<Done>*>(data);
                     std::optional<std::vector<std::string>> result;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       std::vector<std::string> paths;
                       // The caller owns both the list and the strings in it: each string is freed
                       // once copied, then the list nodes.
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* it = files; it; it = it->next) {
                         paths.emplace_back(static_cast<char*>(it->data));
                         g_free(it->data);
                       }
                       g_slist_free(files);
                       // Accepting without a single local path gives the same empty answer as
                       // cancelling, so `done` never receives an empty vector.
                       if (!paths.empty()) result = std::move(paths);
                     }
                     auto done = std::move(p->done);
                     delete p;
                     // Drops the reference obtained at creation; a native chooser is not a widget,
                     // so gtk_widget_destroy does not apply to it.
                     g_object_unref(dialog);
                     done(std::move(result));
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkDialogs::save(const SaveRequest& req, std::function<void(std::optional<SaveAnswer>)> done) {
  GtkFileChooserNative* native = gtk_file_chooser_native_new(req.title.empty() ? "Save File" : req.title.c_str(),
                                                             parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  // The user is asked before an existing file is replaced.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, req.filters);
  apply_default_path(chooser, req.default_path, true);
  using Done = std::function<void(std::optional<SaveAnswer>)>;
  auto* pending = new Pending<Done>{std::move(done)};
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* p = static_cast<Pending<Done>*>(data);
                     std::optional<SaveAnswer> result;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         result.emplace();
                         result->path = name;
                         // Set for every accepted name, whether or not the file exists. It rests
                         // on the overwrite confirmation switched on above, so the two must change
                         // together.
                         result->overwrite_confirmed = true;
                         g_free(name);
                       }
                     }
                     auto done = std::move(p->done);
                     delete p;
                     g_object_unref(dialog);
                     done(std::move(result));
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkDialogs::message(const MessageRequest& req, std::function<void(bool ok)> done) {
  // The kind wins over the buttons: a "warning" with a Cancel button stays a warning. For other
  // kinds, the Cancel button decides between question and info.
  GtkMessageType type = req.kind == "error" ? GTK_MESSAGE_ERROR
                        : req.kind == "warning" ? GTK_MESSAGE_WARNING
                        : req.with_cancel ? GTK_MESSAGE_QUESTION
                                          : GTK_MESSAGE_INFO;
  // The text is passed as an argument to "%s", so a percent sign in it, as in "50% done", is shown
  // and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             GTK_BUTTONS_NONE, "%s", req.message.c_str());
  if (!req.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), req.title.c_str());
  if (req.with_cancel) gtk_dialog_add_button(GTK_DIALOG(dialog), req.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), req.ok_label.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  using Done = std::function<void(bool)>;
  auto* pending = new Pending<Done>{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     auto* p = static_cast<Pending<Done>*>(data);
                     auto done = std::move(p->done);
                     delete p;
                     // GTK itself holds the reference to a toplevel window, so the dialog is
                     // destroyed rather than unreferenced.
                     gtk_widget_destroy(GTK_WIDGET(d));
                     // Closing the window or pressing Escape sends another response code, so it
                     // counts as false even when OK is the only button.
                     done(response == GTK_RESPONSE_OK);
                   }),
                   pending);
  gtk_widget_show(dialog);
}

}  // namespace kvx::shell::gtk
