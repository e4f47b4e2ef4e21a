#pragma once
// What backend commands need from the desktop side. Implemented over GTK in src/platform; every
// method is called on the main thread and drops window-system failures.

#include "answer.hpp"
#include "tray_labels.hpp"

#include "../pdf/print_command.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// Whether the program's desktop entry is installed; when it is, it became the default handler
/// of Markdown files, unless `error` says why not.
struct DefaultEditorOutcome {
    bool installed = false;
    std::optional<std::string> error;
};

class Shell {
public:
    virtual ~Shell() = default;

    /// Brings the main window in front of the user.
    virtual void reveal_main_window() = 0;
    /// Relabels the tray menu and tooltip, when there is a tray.
    virtual void set_tray_labels(const TrayLabels& labels) = 0;
    /// Sends a native event to the page; a failure is dropped.
    virtual void emit(std::string_view event, const json& payload) = 0;
    /// Ends the event loop with status 0 once the current call has answered.
    virtual void quit() = 0;
    /// Makes the installed program the desktop's default Markdown editor.
    virtual DefaultEditorOutcome set_default_markdown_editor() = 0;
    /// Places `work` on the main thread, to run there with the printer of the web view that
    /// calls. The one exception to the main-thread rule: called from a task's worker. Answers the
    /// error text when there is no web view to print; `work` then never runs.
    virtual std::optional<std::string> run_on_webview(pdf::WebviewWork work) {
        (void)work;
        return std::string("没有可打印的网页视图");
    }
    /// Puts the HTML and its plain text on the desktop's clipboard, owned by the program. Answers
    /// the error text when there is no clipboard to write.
    virtual std::optional<std::string> offer_rich_clipboard(std::string html, std::string text) {
        (void)html;
        (void)text;
        return std::string("无法访问剪贴板");
    }
};

/// The program's own launch: its arguments (program path first) and working directory.
struct LaunchInfo {
    std::vector<std::string> args;
    std::string cwd;
};

/// Runs slow command bodies off the main thread; the reply is delivered on the main thread.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void spawn(std::function<Answer()> work, Reply reply) = 0;
};

}  // namespace app
