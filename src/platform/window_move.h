#pragma once
#include <gtk/gtk.h>

#include <optional>

namespace norvu {

// The primary-button press still held on a window: what the window manager needs to take the pointer
// over for a move (root position and time of the press).
struct HeldPress {
  int x_root = 0, y_root = 0;
  guint32 time = 0;
};

// Keeps the primary-button press on `widget` in `held` until that button is released. Runs before the
// widget's own handling and leaves the event to it. `held` must outlive the widget.
void track_primary_press(GtkWidget* widget, std::optional<HeldPress>& held);

// Starts the window manager's move of `window` under the held press (GTK moves the window itself when
// no window manager does); answers false, and moves nothing, when the primary button is not down on it
// any more. A press starts one move only. Main thread.
bool begin_move_under_press(GtkWindow* window, std::optional<HeldPress>& held);

}  // namespace norvu
