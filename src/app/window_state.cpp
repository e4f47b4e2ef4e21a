/*
 * Passes close, reveal and quit requests on to the shell, with one flag carrying a hide over to
 * the next reveal.
 */
#include "window_state.hpp"

namespace app {

std::atomic<bool> tray_hint_pending{false};

void show_main_window(Shell& shell) {
    shell.reveal_main_window();
    // exchange reads and clears in one step, so one hide gives one hint.
    if (tray_hint_pending.exchange(false)) shell.emit("tray:hint", nullptr);
}

void request_quit(Shell& shell) {
    show_main_window(shell);
    shell.emit("tray:request-quit", nullptr);
}

void on_window_event(Shell& shell, bool tray_shown, const std::function<void()>& hide) {
    if (!tray_shown) {
        request_quit(shell);
        return;
    }
    hide();
    tray_hint_pending = true;
}

}  // namespace app
