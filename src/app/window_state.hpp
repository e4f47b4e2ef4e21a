#pragma once
// The one flag shared by the close handler and the window reveal: set when a close request hid
// the window, cleared when it is shown again (which tells the page once).

#include "shell.hpp"

#include <atomic>

namespace app {

extern std::atomic<bool> tray_hint_pending;

/// Reveals the window and sends "tray:hint" when a close had hidden it.
void show_main_window(Shell& shell);

/// Shows the window and asks the page to run its quit check ("tray:request-quit").
void request_quit(Shell& shell);

}  // namespace app
