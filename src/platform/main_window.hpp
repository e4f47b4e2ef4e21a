#pragma once
// The main window `main`: a frameless GTK window holding the one web view.

#include "call_channel.hpp"
#include "gobject_ptr.hpp"
#include "print_pdf.hpp"
#include "tray.hpp"
#include "web_schemes.hpp"

#include "../app/dispatcher.hpp"
#include "../../config/app_config.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct MainWindowOptions {
    const config::AppConfig* config = nullptr;
    bool automation = false;
    std::function<void()> quit;  // ends the event loop
    /// Called for a close request of the window (the title bar, the window manager, Alt+F4).
    std::function<void()> on_close_request;
    /// Asks the user whether to quit although the page did not answer a quit request; `done`
    /// receives the choice (true: quit).
    std::function<void(const app::TrayLabels& labels, std::function<void(bool)> done)> ask_quit_anyway;
};

/// Where the main frame may go (see on_decide_policy).
struct NavigationRule {
    std::string entry;                      // the entry page's address
    const std::string* sign_in = nullptr;   // the sign-in service's origin
};

class MainWindow final : public app::Shell {
public:
    /// Creates the window and its web view and loads the entry page. The dispatcher environment is
    /// bound later (it needs this object as its shell).
    explicit MainWindow(MainWindowOptions options);
    ~MainWindow() override;

    void bind(app::DispatchEnv* env) { env_ = env; }
    /// The scope the asset scheme serves local files under; must outlive the window.
    void set_file_scope(const families::FsScope* scope) { handlers_.file_scope = scope; }
    /// Why the page's calls cannot be answered, or empty when they can.
    const std::string& channel_failure() const { return channel_->failure(); }
    GtkWindow* window() const { return GTK_WINDOW(window_); }
    WebKitWebView* web_view() const { return view_; }

    void reveal_main_window() override;
    void set_tray_labels(const app::TrayLabels& labels) override;
    void emit(std::string_view event, const app::json& payload) override;
    void quit() override;
    app::DefaultEditorOutcome set_default_markdown_editor() override;
    /// Queues `work` for the main loop; it runs there with the printer of this window's web view.
    std::optional<std::string> run_on_webview(pdf::WebviewWork work) override;
    std::optional<std::string> offer_rich_clipboard(std::string html, std::string text) override;

    /// Hides the window (close-to-tray); failures are dropped.
    void hide();

    /// The start-up placement check, then the tray with the current labels (zh-CN until the page
    /// sends its language). Called once, when the event loop has started.
    void setup_tray();
    /// Whether a tray icon is there to bring a hidden window back.
    bool has_tray() const { return tray_ && tray_->shown(); }

private:
    /// Sends the quit request and watches for the page's answer: a page that does not take the
    /// event within a few seconds (stuck in a loop, gone, or not the interface) cannot run its
    /// quit check, so the user is asked directly whether to quit anyway.
    void request_quit_watched(const std::string& script);
    void on_quit_request_unanswered(unsigned generation);
    /// The page's process ended: the interface is loaded again (its session snapshot then offers
    /// the text back).
    void on_web_process_terminated(WebKitWebProcessTerminationReason reason);

    MainWindowOptions options_;
    app::DispatchEnv* env_ = nullptr;
    GObjectPtr<WebKitWebContext> context_;
    SchemeHandlers handlers_;
    NavigationRule navigation_;
    std::unique_ptr<CallChannel> channel_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;  // owned by the window
    app::TrayLabels tray_labels_ = app::tray_labels("zh-CN");
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<WebViewPrinter> printer_;
    std::vector<gint64> reloads_;        // when the interface was last loaded again after a crash
    unsigned quit_generation_ = 0;       // the quit request being watched
    bool quit_answered_ = false;
    bool asking_quit_anyway_ = false;
    guint quit_timer_ = 0;
};

}  // namespace platform
