#pragma once
// The one flag shared by the close handler and the window reveal: set when a close request hid
// the window, cleared when it is shown again (which tells the page once).

#include "shell.hpp"

#include <atomic>
#include <functional>

namespace app {

extern std::atomic<bool> tray_hint_pending;

/// Reveals the window and sends "tray:hint" when a close had hidden it.
void show_main_window(Shell& shell);

/// Shows the window and asks the page to run its quit check ("tray:request-quit").
void request_quit(Shell& shell);

/// The window-event handler; the one event it is given is a close request, from whatever source
/// (the window manager, Alt+F4, the page). With a tray icon the window only hides, and the next
/// show tells the page once. Without one nothing could bring a hidden window back, so the close
/// asks the page to quit instead, which lets it deal with unsaved documents first.
void on_window_event(Shell& shell, bool tray_shown, const std::function<void()>& hide);

}  // namespace app
