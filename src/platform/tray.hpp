#pragma once
// The tray icon `main`: a StatusNotifierItem the program exports itself on the session bus, with
// its two-item menu (`show`, `quit`) served over com.canonical.dbusmenu. A left click (Activate)
// shows the window; the tray host opens the menu on a right click.

#include "../app/tray_labels.hpp"
#include "../../config/app_config.hpp"

#include <functional>
#include <memory>

namespace platform {

struct TrayActions {
    std::function<void()> show;  // the icon clicked, or the item `show`
    std::function<void()> quit;  // the item `quit`
};

class Tray {
public:
    /// Exports the item and its menu and registers the item with the status-notifier watcher,
    /// now and whenever a watcher (re)appears on the bus. When the tray cannot be set up, or no
    /// watcher is there at first, one line "[tray] 托盘初始化失败：…" goes to standard error and
    /// the program runs on without a tray until a watcher comes.
    Tray(const config::IconImage& icon, const app::TrayLabels& labels, TrayActions actions);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    /// Relabels the menu items and the title and tooltip; failures are dropped.
    void set_labels(const app::TrayLabels& labels);

    /// Whether a tray host shows the icon now, so that a hidden window can be brought back.
    bool shown() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
