#pragma once
// Stand-ins for the desktop side in native tests, and a scratch folder.

#include "app/shell.hpp"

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

}  // namespace testing_support
