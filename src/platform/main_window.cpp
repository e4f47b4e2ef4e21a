#include "main_window.hpp"

#include "clipboard.hpp"
#include "default_editor.hpp"
#include "engine_shutdown.hpp"
#include "file_drop.hpp"
#include "main_thread.hpp"
#include "user_dirs.hpp"
#include "window_placement.hpp"
#include "../app/router.hpp"
#include "../app/window_state.hpp"

#include <glib/gstdio.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace platform {

namespace {

constexpr const char* kAppPrefix = "zuvra://localhost/";

bool is_app_address(const char* uri) {
    return uri && g_str_has_prefix(uri, kAppPrefix);
}

/// Whether `uri` is the entry page `entry`, with or without a fragment.
bool is_entry_page(const char* uri, const std::string& entry) {
    if (!uri) return false;
    std::string_view address(uri);
    return address.substr(0, address.find('#')) == entry;
}

GdkPixbuf* icon_pixbuf(const config::IconImage& icon) {
    if (icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) return nullptr;
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                  icon.height, icon.width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

// The main frame shows the interface's entry page and nothing else: any other address (a dropped
// file, a link in a document clicked with any button or modifier, a script assignment, a reload
// after the address was changed) would replace the interface and the unsaved text with it, so it
// is refused; no page may open new windows. Loading the entry page again (a reload, or the load
// after the page's process ended) is allowed, and so is a jump to a fragment of it, except from a
// link or a form without a fragment, which would load the page anew under the user's text.
// One other origin may be navigated to: the sign-in service's, whose QR page the sign-in dialog
// shows in a sub-frame. The engine does not say at this point which frame a navigation is for, so
// a main-frame one to that origin is refused when its answer comes, before it replaces the interface.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    const auto& rule = *static_cast<const NavigationRule*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (is_entry_page(uri, rule.entry)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (is_entry_page(uri, rule.entry)) {
        const WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
        const bool from_content = how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                                  how == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                                  how == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
        if (!from_content || std::strchr(uri, '#')) return FALSE;
    } else if (uri && config::address_on_origin(uri, *rule.sign_in)) {
        return FALSE;
    }
    // Not even about:blank: an empty page has no interface left to save or quit from.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// How long the page has to take a quit request before the user is asked instead.
constexpr guint kQuitAnswerSeconds = 4;

// After the page's process ends, the interface is loaded again at most kMaxReloads times within
// kReloadWindow (in microseconds, as the monotonic clock counts).
constexpr std::size_t kMaxReloads = 3;
constexpr gint64 kReloadWindow = 60 * G_USEC_PER_SEC;

const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "崩溃";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "超出内存限制";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "被终止";
    }
    return "未知原因";
}

// The interface draws its own context menus.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    return TRUE;
}

// The app's own page may use the clipboard (its paste and copy commands read and write it);
// every other permission (camera, location, notifications, ...) is refused.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && is_app_address(webkit_web_view_get_uri(view))) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer view) {
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "ZuvraMarkdown");
    webkit_application_info_set_version(info, 0, 1, 7);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), view);
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options) : options_(std::move(options)) {
    const config::AppConfig& cfg = *options_.config;
    navigation_.entry = std::string(kAppOrigin) + cfg.main_window.entry_page;
    navigation_.sign_in = &cfg.sign_in_origin;
    const UserDirs dirs = user_dirs();
    g_mkdir_with_parents(dirs.web_data.c_str(), 0700);
    g_mkdir_with_parents(dirs.web_cache.c_str(), 0700);

    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", dirs.web_data.c_str(), "base-cache-directory", dirs.web_cache.c_str(),
        nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    handlers_.config = &cfg;
    register_schemes(context_.get(), &handlers_);

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    CallChannelHooks channel_hooks;
    channel_hooks.on_app_page = [this] { return is_entry_page(webkit_web_view_get_uri(view_), navigation_.entry); };
    channel_hooks.route = [this](app::Call call, app::Reply reply) {
        app::route_call(std::move(call), std::move(reply), *env_);
    };
    channel_ = std::make_unique<CallChannel>(content.get(), std::move(channel_hooks));

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                         "user-content-manager", content.get(),
                                         "is-controlled-by-automation", options_.automation, nullptr));
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), view_);
        // The driver ends a session by closing the page's window; in a test run that ends the program.
        g_signal_connect_swapped(view_, "close", G_CALLBACK(+[](MainWindow* self) { self->quit(); }), this);
    }

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    if (options_.automation || g_getenv("ZUVRA_CONSOLE"))
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), &navigation_);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, MainWindow* self) {
                         self->on_web_process_terminated(reason);
                     }),
                     this);
    printer_ = std::make_unique<WebViewPrinter>(view_);
    watch_file_drops(view_, [this](std::vector<std::string> paths) {
        emit("drag-drop", app::json{{"type", "drop"}, {"paths", std::move(paths)}});
    });

    const config::WindowConfig& wc = cfg.main_window;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), wc.width, wc.height);
    // The minimum belongs to the page area: on the window itself it would include the frame that
    // GTK draws around a window without a system title bar, and the page could shrink below it.
    gtk_widget_set_size_request(GTK_WIDGET(view_), wc.min_width, wc.min_height);
    gtk_window_set_resizable(GTK_WINDOW(window_), wc.resizable);
    if (wc.centered) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    if (GdkPixbuf* icon = icon_pixbuf(cfg.default_window_icon)) {
        gtk_window_set_icon(GTK_WINDOW(window_), icon);
        g_object_unref(icon);
    }
    if (!wc.decorations) {
        // An empty custom title bar keeps GTK's client-side frame (shadow and resize edges) while
        // showing no title bar: the interface draws its own.
        GtkWidget* no_titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_no_show_all(no_titlebar, TRUE);
        gtk_window_set_titlebar(GTK_WINDOW(window_), no_titlebar);
    }
    g_signal_connect(window_, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, MainWindow* self) -> gboolean {
                         if (self->options_.on_close_request) self->options_.on_close_request();
                         return TRUE;
                     }),
                     this);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, navigation_.entry.c_str());
    gtk_widget_show_all(window_);
    if (wc.focused) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

MainWindow::~MainWindow() {
    if (quit_timer_) g_source_remove(quit_timer_);
    // Going away ends the page's process too; that is no reason to load the interface again.
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    tray_.reset();
    if (window_) gtk_widget_destroy(window_);
    // Before the engine is let go (with context_): see engine_shutdown.hpp.
    wait_for_engine_exit(EngineHelpers::WebProcesses);
}

void MainWindow::reveal_main_window() { reveal_window(window()); }

void MainWindow::hide() { gtk_widget_hide(window_); }

// The labels are kept, not stored anywhere: a tray that registers later, or the next start,
// begins from them or from zh-CN.
void MainWindow::set_tray_labels(const app::TrayLabels& labels) {
    tray_labels_ = labels;
    if (tray_) tray_->set_labels(labels);
}

void MainWindow::setup_tray() {
    place_at_start_up(window());
    TrayActions actions;
    actions.show = [this] { app::show_main_window(*this); };
    actions.quit = [this] { app::request_quit(*this); };
    tray_ = std::make_unique<Tray>(options_.config->default_window_icon, tray_labels_, std::move(actions));
}

void MainWindow::emit(std::string_view event, const app::json& payload) {
    // Answers whether the page had the bridge to take the event.
    std::string script = "!!(window.__zuvra&&(window.__zuvra.emit(" + app::to_json_text(app::json(event)) + "," +
                         app::to_json_text(payload) + "),true))";
    if (event == "tray:request-quit") {
        request_quit_watched(script);
        return;
    }
    webkit_web_view_evaluate_javascript(view_, script.c_str(), gssize(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

app::DefaultEditorOutcome MainWindow::set_default_markdown_editor() { return make_default_markdown_editor(); }

std::optional<std::string> MainWindow::offer_rich_clipboard(std::string html, std::string text) {
    return platform::offer_rich_clipboard(std::move(html), std::move(text));
}

// The window outlives the main loop, and queued work runs only inside the loop.
std::optional<std::string> MainWindow::run_on_webview(pdf::WebviewWork work) {
    post_to_main([this, work = std::move(work)] { work(*printer_); });
    return std::nullopt;
}

void MainWindow::request_quit_watched(const std::string& script) {
    // A later request restarts the watch; an earlier answer no longer counts for it.
    const unsigned generation = ++quit_generation_;
    quit_answered_ = false;
    if (quit_timer_) g_source_remove(quit_timer_);
    struct Watch {
        MainWindow* self;
        unsigned generation;
    };
    quit_timer_ = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, kQuitAnswerSeconds,
        [](gpointer data) -> gboolean {
            auto* watch = static_cast<Watch*>(data);
            watch->self->quit_timer_ = 0;
            watch->self->on_quit_request_unanswered(watch->generation);
            return G_SOURCE_REMOVE;
        },
        new Watch{this, generation}, [](gpointer data) { delete static_cast<Watch*>(data); });

    // The window may be gone by the time a stuck page answers: the watch holds a weak reference.
    struct Pending {
        GWeakRef view;
        MainWindow* self;
        unsigned generation;
    };
    auto* pending = new Pending{{}, this, generation};
    g_weak_ref_init(&pending->view, view_);
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            const bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
            if (value) g_object_unref(value);
            g_clear_error(&error);
            GObject* alive = static_cast<GObject*>(g_weak_ref_get(&pending->view));
            g_weak_ref_clear(&pending->view);
            if (!alive) return;
            g_object_unref(alive);
            MainWindow* self = pending->self;
            if (pending->generation != self->quit_generation_) return;
            if (taken) {
                self->quit_answered_ = true;
                return;
            }
            // No bridge to take it: there is nobody to wait for.
            if (self->quit_timer_) g_source_remove(std::exchange(self->quit_timer_, 0));
            self->on_quit_request_unanswered(pending->generation);
        },
        pending);
}

void MainWindow::on_quit_request_unanswered(unsigned generation) {
    if (generation != quit_generation_ || quit_answered_ || asking_quit_anyway_) return;
    if (!options_.ask_quit_anyway) return;
    std::fprintf(stderr, "[app] 界面没有回应退出请求，询问是否仍然退出\n");
    asking_quit_anyway_ = true;
    options_.ask_quit_anyway(tray_labels_, [this](bool quit_anyway) {
        asking_quit_anyway_ = false;
        if (quit_anyway) quit();
    });
}

void MainWindow::on_web_process_terminated(WebKitWebProcessTerminationReason reason) {
    // A page that takes its process down every time it loads would otherwise be loaded for ever.
    const gint64 now = g_get_monotonic_time();
    std::erase_if(reloads_, [now](gint64 at) { return now - at > kReloadWindow; });
    if (reloads_.size() >= kMaxReloads) {
        std::fprintf(stderr, "[app] 界面进程已结束（%s），短时间内已多次重新载入，不再重试\n",
                     termination_text(reason));
        return;
    }
    reloads_.push_back(now);
    std::fprintf(stderr, "[app] 界面进程已结束（%s），重新载入界面\n", termination_text(reason));
    // A quit request it had taken is lost with it; the next one is watched afresh.
    quit_answered_ = false;
    webkit_web_view_load_uri(view_, navigation_.entry.c_str());
}

void MainWindow::quit() {
    if (options_.quit) options_.quit();
}

}  // namespace platform
