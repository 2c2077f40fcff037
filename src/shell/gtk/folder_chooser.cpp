// The folder chooser: GtkFileChooserNative (the portal where there is one),
// shown without a nested main loop; the answer comes in its response.
#include "shell/gtk/app_impl.hpp"
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"

namespace pelk::shell {

namespace {

struct Pending {
  std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, Pending& pending) {
  // The reference open_folder_chooser made, handed over with the answer.
  auto chooser = Owned<GtkNativeDialog>::take(dialog);
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Null for a folder that is not local: that counts as no choice.
    if (OwnedText path{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))}) folder = path.get();
  }
  // `pending` goes with the dialog.
  auto done = std::move(pending.done);
  chooser.reset();
  if (done) done(std::move(folder));
}

}  // namespace

void open_folder_chooser(App& app, const std::string& parent_label, const std::string& title,
                         std::function<void(std::optional<std::string>)> done) {
  GtkWindow* parent = window_of(app, parent_label);
  // A hidden parent would keep the chooser from being seen.
  if (parent && !gtk_widget_get_visible(GTK_WIDGET(parent))) parent = nullptr;
  GtkFileChooserNative* fc = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent,
                                                         GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(fc), TRUE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(fc), parent != nullptr);
  connect_signal<on_response>(fc, "response", Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(fc));
}

void pick_folder(App& app, const std::string& parent_label, std::function<void(std::optional<std::string>)> done) {
  post_to_ui(app, [&app, parent_label, done] { open_folder_chooser(app, parent_label, "use project", done); });
}

}  // namespace pelk::shell
