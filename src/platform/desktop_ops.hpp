#pragma once
// The dialog, opener and window families over GTK, GIO and the session bus, for the main window.

#include "families/desktop.hpp"

#include <gtk/gtk.h>

#include <vector>

namespace platform {

class DesktopOps final : public families::Desktop {
public:
    /// `window` holds `page`, the widget that receives the mouse presses a window drag starts from.
    /// Both must outlive this object.
    DesktopOps(GtkWindow* window, GtkWidget* page);
    ~DesktopOps() override;
    DesktopOps(const DesktopOps&) = delete;
    DesktopOps& operator=(const DesktopOps&) = delete;

    void show_message(const families::MessageBox& box, std::function<void(bool)> done) override;
    void pick_open(const families::OpenPicker& picker, std::function<void(std::vector<std::string>)> done) override;
    void pick_save(const families::SavePicker& picker, std::function<void(std::optional<std::string>)> done) override;
    void open_url(const std::string& url, std::function<void(std::optional<std::string>)> done) override;
    void reveal_item(const std::string& path, std::function<void(std::optional<std::string>)> done) override;

    void close_window() override;
    void minimize_window() override;
    void toggle_maximize() override;
    void start_dragging() override;
    void set_fullscreen(bool on) override;
    void set_title(const std::string& title) override;
    families::WindowState window_state() const override;

private:
    /// Shows the picker and hands the chosen file names to `done` when it closes.
    void run_picker(GtkFileChooserNative* native, std::function<void(std::vector<std::string>)> done);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, DesktopOps* self);
    static gboolean on_button_release(GtkWidget*, GdkEventButton* event, DesktopOps* self);

    GtkWindow* window_;
    GtkWidget* page_;
    // The press of the primary button that is still held, if any: a drag asked for by the page
    // starts from it, as the window manager needs a real press to move a window with.
    GdkEvent* held_press_ = nullptr;
    struct OpenPicker {
        GtkFileChooserNative* native;  // owned until it answers
        gulong response_handler;
    };
    std::vector<OpenPicker> open_pickers_;
};

}  // namespace platform
