#pragma once
// What the dialog, opener and window families need from the desktop. Implemented over GTK in
// src/platform/desktop_ops; every method is called on the main thread, and every callback runs
// there exactly once (the dialogs when they close, the launches when the system has answered).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace families {

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageBox {
    std::string message;
    std::optional<std::string> title;
    MessageKind kind = MessageKind::Info;
    MessageButtons buttons = MessageButtons::Ok;
    /// Labels in the interface's language; none keeps the desktop's own.
    std::optional<std::string> ok_label;
    std::optional<std::string> cancel_label;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" admits every file
};

struct OpenPicker {
    std::optional<std::string> title;
    bool directory = false;
    bool multiple = false;
    std::vector<FileFilter> filters;
    std::optional<std::string> default_path;  // a folder to start in, or a file to select
};

struct SavePicker {
    std::optional<std::string> title;
    std::vector<FileFilter> filters;
    std::optional<std::string> default_path;  // a file name, or a path whose folder exists
};

struct WindowState {
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool focused = false;
    std::string title;
    int width = 0;   // physical pixels of the content area
    int height = 0;
    int scale_factor = 1;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    /// Modal to the main window. `done(true)` for OK or Yes, `done(false)` for anything else.
    virtual void show_message(const MessageBox& box, std::function<void(bool)> done) = 0;
    /// `done` gets the chosen paths; none when cancelled.
    virtual void pick_open(const OpenPicker& picker, std::function<void(std::vector<std::string>)> done) = 0;
    /// Asks before replacing an existing file; `done` gets the path or none when cancelled.
    virtual void pick_save(const SavePicker& picker, std::function<void(std::optional<std::string>)> done) = 0;

    /// Opens an address with the system's handler; `done` gets an error text or none.
    virtual void open_url(const std::string& url, std::function<void(std::optional<std::string>)> done) = 0;
    /// Shows the item selected in the file manager (or at least its folder).
    virtual void reveal_item(const std::string& path, std::function<void(std::optional<std::string>)> done) = 0;

    /// The window system may refuse any of these; the refusal is dropped.
    virtual void close_window() = 0;  // the same as the window's own close button
    virtual void minimize_window() = 0;
    virtual void toggle_maximize() = 0;
    virtual void start_dragging() = 0;  // moves the window with the mouse button held in the page
    virtual void set_fullscreen(bool on) = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual WindowState window_state() const = 0;
};

}  // namespace families
