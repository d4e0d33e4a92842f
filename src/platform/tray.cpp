/*
 * Builds a GTK menu from a list of items and hands it to an app indicator, which presents it in
 * the desktop's tray. Each clickable item carries its own id and a pointer to the one callback
 * kept in Impl, so a click goes from GTK's "activate" signal through on_activate to that callback.
 * A changed menu is built anew and swapped in, while the indicator and the callback stay the same.
 */
#include "platform/tray.h"

#include <gtk/gtk.h>
// The indicator library still uses the old GLib type macros.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <libayatana-appindicator/app-indicator.h>
#pragma GCC diagnostic pop

namespace norvu {

namespace {

// One per clickable item, owned by its signal connection. `clicked` points into the Impl, which
// therefore must keep its address while a menu can still send clicks; the Tray holds it on the
// heap.
struct ItemData {
  Tray::Clicked* clicked;
  std::string id;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<ItemData*>(data);
  (*item->clicked)(item->id);
}

// GLib runs this when the signal's closure is released, as when the menu item is destroyed.
void free_item(gpointer data, GClosure*) { delete static_cast<ItemData*>(data); }

// Accelerator text such as "Ctrl+Shift+L" as a key and modifiers for the label beside the item.
void set_accelerator(GtkWidget* item, const std::string& text) {
  if (text.empty()) return;
  std::string accel;
  std::string rest = text;
  // Each modifier is cut out of the text and what remains is the key, so "Ctrl+Shift+L" becomes
  // "<Control><Shift>L".
  for (auto [word, gtk] : {std::pair{"Ctrl+", "<Control>"}, {"Shift+", "<Shift>"}, {"Alt+", "<Alt>"}}) {
    if (const auto at = rest.find(word); at != std::string::npos) {
      accel += gtk;
      rest.erase(at, std::string_view(word).size());
    }
  }
  // GTK's parser takes key names, so a lone backslash has to be spelled out.
  accel += rest == "\\" ? "backslash" : rest;
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accel.c_str(), &key, &mods);
  // Text that GTK cannot parse leaves the key at 0, and the item then shows no accelerator.
  if (key == 0) return;
  // This only draws the text: no accelerator group is involved, so pressing the keys does not
  // activate the item through it.
  if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); GTK_IS_ACCEL_LABEL(label))
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
}

}  // namespace

struct Tray::Impl {
  AppIndicator* indicator = nullptr;
  Clicked clicked;

  GtkWidget* build(const std::vector<TrayItem>& items) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : items) {
      GtkWidget* widget = item.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
      if (!item.separator) {
        gtk_widget_set_sensitive(widget, item.enabled);
        set_accelerator(widget, item.accelerator);
        g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), new ItemData{&clicked, item.id}, free_item,
                              GConnectFlags(0));
      }
      gtk_widget_show(widget);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    return menu;
  }

  ~Impl() {
    if (indicator) g_object_unref(indicator);
  }
};

Tray::Tray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Tray::~Tray() = default;

std::expected<std::unique_ptr<Tray>, std::string> Tray::create(const std::string& id, const std::string& icon,
                                                               const std::vector<TrayItem>& items, Clicked clicked) {
  auto impl = std::make_unique<Impl>();
  impl->clicked = std::move(clicked);
  impl->indicator = app_indicator_new(id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (impl->indicator == nullptr) return std::unexpected("Couldn't create the tray icon");
  app_indicator_set_title(impl->indicator, "norvu");
  app_indicator_set_menu(impl->indicator, GTK_MENU(impl->build(items)));
  // A new indicator starts out passive, that is hidden; made active last, it appears with its
  // title and menu already in place.
  app_indicator_set_status(impl->indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

std::expected<void, std::string> Tray::set_menu(const std::vector<TrayItem>& items) {
  GtkWidget* menu = impl_->build(items);
  if (menu == nullptr) return std::unexpected("Couldn't build the tray menu");
  app_indicator_set_menu(impl_->indicator, GTK_MENU(menu));
  return {};
}

void Tray::set_tooltip(const std::string& text) { app_indicator_set_title(impl_->indicator, text.c_str()); }

}  // namespace norvu
