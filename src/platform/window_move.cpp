#include "platform/window_move.h"

#include <utility>

namespace norvu {

namespace {

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  // A double click is a second press of the same kind; only the first one of a gesture begins a move.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    *static_cast<std::optional<HeldPress>*>(data) =
        HeldPress{static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time};
  }
  return FALSE;
}

gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->button == GDK_BUTTON_PRIMARY) static_cast<std::optional<HeldPress>*>(data)->reset();
  return FALSE;
}

// The release may have gone elsewhere (to a window manager's grab), so the pointer itself is asked.
bool primary_button_down(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr) return false;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
  if (pointer == nullptr) return false;
  GdkModifierType state{};
  gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &state);
  return (state & GDK_BUTTON1_MASK) != 0;
}

}  // namespace

void track_primary_press(GtkWidget* widget, std::optional<HeldPress>& held) {
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(widget, "button-press-event", G_CALLBACK(on_press), &held);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(on_release), &held);
}

bool begin_move_under_press(GtkWindow* window, std::optional<HeldPress>& held) {
  const std::optional<HeldPress> press = std::exchange(held, std::nullopt);
  if (!press || !primary_button_down(window)) return false;
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, press->x_root, press->y_root, press->time);
  return true;
}

}  // namespace norvu
