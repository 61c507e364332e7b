#pragma once
// Native GTK dialogs, shown without a nested loop and answered from their response signals.

#include <gtk/gtk.h>

#include "shell/core/dialog.h"

namespace kvx::shell::gtk {

class GtkDialogs final : public DialogBackend {
 public:
  explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  void open(const OpenRequest& req, std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void save(const SaveRequest& req, std::function<void(std::optional<SaveAnswer>)> done) override;
  void message(const MessageRequest& req, std::function<void(bool ok)> done) override;

 private:
  GtkWindow* parent_;
};

}  // namespace kvx::shell::gtk
