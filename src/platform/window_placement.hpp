#pragma once
// The main window's placement and reveal over GTK: reads the window and the monitors for the
// decisions in app/placement, and carries the decisions out. Window-system failures are dropped.

#include "../app/placement.hpp"

#include <gtk/gtk.h>

namespace platform {

/// What can be read of the window and the desktop now, in device pixels.
app::WindowSnapshot read_window_snapshot(GtkWindow* window);

/// Carries out a move: unmaximize, move, maximize again when the plan says so.
void apply_move(GtkWindow* window, const app::MovePlan& plan);

/// Brings the window in front of the user: centred on the primary monitor first when it comes
/// back from hidden or minimized to where it could not be properly seen; then shown, restored,
/// focused, raised and marked as wanting attention until it becomes active.
void reveal_window(GtkWindow* window);

/// The start-up check: a window that no monitor shows is centred on the primary monitor.
void place_at_start_up(GtkWindow* window);

}  // namespace platform
