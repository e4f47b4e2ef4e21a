#pragma once
// Stand-ins for the desktop side in native tests, and a scratch folder.

#include "app/shell.hpp"
#include "families/families.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// Records what commands asked of the window, the tray and the page.
struct RecordingShell : app::Shell {
    int reveals = 0;
    int quits = 0;
    std::vector<app::TrayLabels> labels;
    std::vector<std::pair<std::string, app::json>> events;

    void reveal_main_window() override { ++reveals; }
    void set_tray_labels(const app::TrayLabels& l) override { labels.push_back(l); }
    void emit(std::string_view event, const app::json& payload) override {
        events.emplace_back(std::string(event), payload);
    }
    void quit() override { ++quits; }
    app::DefaultEditorOutcome default_editor;
    app::DefaultEditorOutcome set_default_markdown_editor() override { return default_editor; }
    /// The rich text offered to the clipboard, as (html, text); a set refusal is answered instead.
    std::vector<std::pair<std::string, std::string>> clipboard;
    std::optional<std::string> clipboard_refusal;
    std::optional<std::string> offer_rich_clipboard(std::string html, std::string text) override {
        if (clipboard_refusal) return clipboard_refusal;
        clipboard.emplace_back(std::move(html), std::move(text));
        return std::nullopt;
    }
};

/// Runs task bodies at once on the calling thread, counting them.
struct InlineTasks : app::TaskRunner {
    int spawned = 0;
    void spawn(std::function<app::Answer()> work, app::Reply reply) override {
        ++spawned;
        reply(work());
    }
};

/// A fresh folder removed with everything in it at the end of the test.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "zuvra-test-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name, const std::string& content = "x") const;
};

/// A desktop for commands that never reach it: every request is dropped unanswered.
struct NoDesktop : families::Desktop {
    void show_message(const families::MessageBox&, std::function<void(bool)>) override {}
    void pick_open(const families::OpenPicker&, std::function<void(std::vector<std::string>)>) override {}
    void pick_save(const families::SavePicker&, std::function<void(std::optional<std::string>)>) override {}
    void open_url(const std::string&, std::function<void(std::optional<std::string>)>) override {}
    void reveal_item(const std::string&, std::function<void(std::optional<std::string>)>) override {}
    void close_window() override {}
    void minimize_window() override {}
    void toggle_maximize() override {}
    void start_dragging() override {}
    void set_fullscreen(bool) override {}
    void set_title(const std::string&) override {}
    families::WindowState window_state() const override { return {}; }
};

/// The program's folders laid out as on a real system for the home `home`, with the installation
/// folder at "<root>/opt/zuvra".
inline families::ScopeFolders scope_folders(const std::string& home, const std::string& root) {
    return {
        home + "/.config/com.zuvra.markdown",      home + "/.local/share/com.zuvra.markdown",
        home + "/.local/share/com.zuvra.markdown", home + "/.cache/com.zuvra.markdown",
        home + "/.local/share/com.zuvra.markdown/logs", root + "/opt/zuvra",
    };
}

/// The command families with the program's folders in a scratch home ("<scratch>/home") and its
/// installation folder at "<scratch>/opt/zuvra": what backend commands that take paths check
/// them against.
struct ScratchFamilies {
    ScratchDir scratch;
    std::string home = scratch.path.string() + "/home";
    families::ScopeFolders folders = scope_folders(home, scratch.path.string());
    NoDesktop desktop;
    families::Families families{folders, home, desktop};
};

}  // namespace testing_support
