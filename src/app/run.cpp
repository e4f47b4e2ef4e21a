#include "run.hpp"

#include "dispatcher.hpp"
#include "second_launch.hpp"
#include "window_state.hpp"
#include "worker_pool.hpp"

#include "../cloud/browser_login.hpp"
#include "../families/families.hpp"
#include "../platform/application.hpp"
#include "../platform/color_scheme.hpp"
#include "../platform/desktop_ops.hpp"
#include "../platform/engine_shutdown.hpp"
#include "../platform/main_thread.hpp"
#include "../platform/main_window.hpp"
#include "../platform/scope_folders.hpp"
#include "../../config/app_config.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace app {

namespace {

constexpr std::size_t kConfigStack = 8 * 1024 * 1024;
constexpr int kFatal = 101;

// Ends through std::exit, so destructors of the caller's local objects do not run.
[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(kFatal);
}

// Shared between run's thread and the config thread. It lives on the creator's stack and is read
// only after the join, so it needs no lock.
struct ConfigJob {
    const config::AssetTable* assets;
    std::optional<config::AppConfig> result;
    std::string error;
};

// The permission tables hanging on the configuration are large, so it is built on a thread of its
// own with a generous stack rather than on the main thread.
config::AppConfig build_config_on_large_stack(const config::AssetTable& assets) {
    ConfigJob job{&assets, std::nullopt, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kConfigStack);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* data) -> void* {
            auto* job = static_cast<ConfigJob*>(data);
            pthread_setname_np(pthread_self(), "config");
            try {
                // An exception that escaped the thread's entry function would end the process, so
                // its text is carried back in `error` instead.
                job->result = config::build_app_config(*job->assets);
            } catch (const std::exception& error) {
                job->error = error.what();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    // pthread_create returns its error code and does not set errno, hence strerror(rc).
    if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    // No result after the join means the build threw.
    if (!job.result) fatal("[app] 构建内置配置失败：" + job.error);
    return std::move(*job.result);
}

std::string current_dir() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// Starts at argv + 1, so the program path is never taken for a flag. The match is exact.
bool has_flag(int argc, char** argv, const char* flag) {
    return std::any_of(argv + 1, argv + argc, [flag](const char* a) { return std::strcmp(a, flag) == 0; });
}

/// Everything that lives while the window does.
struct Running {
    std::unique_ptr<platform::MainWindow> window;
    std::unique_ptr<platform::DesktopColorScheme> color_scheme;
    std::unique_ptr<WorkerPool> pool;
    std::unique_ptr<WorkerPool> searches;
    std::unique_ptr<DispatchEnv> env;
    std::unique_ptr<platform::DesktopOps> desktop;
    std::unique_ptr<families::Families> families;
};

constexpr std::pair<const char*, const char*> kScriptEngineTuning[] = {
    {"JSC_thresholdForJITAfterWarmUp", "5000"},
    {"JSC_thresholdForOptimizeAfterWarmUp", "20000"},
    {"JSC_useFTLJIT", "0"},
};

}  // namespace

int run(int argc, char** argv) {
    // Some GPU drivers show a blank window with the DMA-BUF renderer; the user's choice wins.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // The page's script engine compiles only code that runs often, and not with its last, most optimising
    // tier: the machine code, and the profiles and compiler memory behind it, made up a fifth of the web
    // process with a large document open. Typing and the preview's updates are as quick without; only the
    // whole first render of a very large document takes longer (a fifth, at 10 MB). The web process takes
    // these from the environment; the user's own settings win.
    for (const auto& [name, value] : kScriptEngineTuning) setenv(name, value, 0);

    const LaunchInfo launch{std::vector<std::string>(argv, argv + argc), current_dir()};
    const bool automation = has_flag(argc, argv, "--automation");

    const config::AssetTable& assets = config::AssetTable::embedded();
    const config::AppConfig cfg = build_config_on_large_stack(assets);

    Running running;
    platform::Application* application_ptr = nullptr;
    platform::ApplicationHooks hooks;
    hooks.on_second_instance = [&running](const std::vector<std::string>& args, const std::string& cwd) {
        if (running.window) on_second_instance(*running.window, args, cwd);
    };
    hooks.on_started = [&]() -> std::optional<std::string> {
        platform::MainWindowOptions options;
        options.config = &cfg;
        options.automation = automation;
        options.quit = [&application_ptr] { application_ptr->quit(); };
        options.on_close_request = [&running] {
            platform::MainWindow& window = *running.window;
            on_window_event(window, window.has_tray(), [&window] { window.hide(); });
        };
        options.ask_quit_anyway = [&running](const TrayLabels& labels, std::function<void(bool)> done) {
            families::MessageBox box;
            box.title = labels.title;
            box.message = labels.unresponsive;
            box.kind = families::MessageKind::Warning;
            box.buttons = families::MessageButtons::OkCancel;
            box.ok_label = labels.quit_anyway;
            box.cancel_label = labels.keep_waiting;
            running.desktop->show_message(box, std::move(done));
        };
        // The page's prefers-color-scheme follows the desktop's light/dark choice, live.
        running.color_scheme = std::make_unique<platform::DesktopColorScheme>();
        running.window = std::make_unique<platform::MainWindow>(std::move(options));
        if (!running.window->channel_failure().empty()) return running.window->channel_failure();
        unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
        running.pool = std::make_unique<WorkerPool>(platform::post_to_main, threads);
        running.searches = std::make_unique<WorkerPool>(platform::post_to_main, 1);
        running.env = std::make_unique<DispatchEnv>(DispatchEnv{*running.window, *running.pool, launch});
        running.env->searches = running.searches.get();
        running.window->bind(running.env.get());
        running.desktop = std::make_unique<platform::DesktopOps>(running.window->window(),
                                                                 GTK_WIDGET(running.window->web_view()));
        running.env->open_in_browser = cloud::open_from_worker(
            platform::post_to_main, [desktop = running.desktop.get()](const std::string& url, auto done) {
                desktop->open_url(url, std::move(done));
            });
        try {
            running.families = std::make_unique<families::Families>(
                platform::scope_folders(), platform::home_folder(), *running.desktop);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        running.env->families = running.families.get();
        running.window->set_file_scope(&running.families->scope());
        running.window->setup_tray();
        return std::nullopt;
    };

    platform::Application application(std::string(cfg.identifier), automation, std::move(hooks));
    application_ptr = &application;
    if (auto error = application.build()) fatal("[app] 应用初始化失败：" + *error);
    if (application.is_remote()) return application.run(argc, argv);

    int gtk_argc = argc;
    char** gtk_argv = argv;
    if (auto error = platform::open_display(&gtk_argc, &gtk_argv)) fatal("[app] " + *error);

    int status = application.run(argc, argv);
    // Let the web view shut down in order before the process ends, so its storage is written.
    const bool searches_finished = !running.searches || running.searches->stop();
    const bool workers_finished = (!running.pool || running.pool->stop()) && searches_finished;
    running.searches.reset();
    running.pool.reset();
    if (running.window) running.window->set_file_scope(nullptr);  // the scope goes with the families
    // A worker left stuck in the kernel may still wake up and use what its task was given (the
    // families' scope, the command environment): those stay until the process is gone.
    if (!workers_finished) {
        (void)running.families.release();
        (void)running.env.release();
    }
    running.env.reset();
    running.families.reset();
    running.desktop.reset();
    running.window.reset();
    platform::wait_for_engine_exit(platform::EngineHelpers::All);
    return status;
}

}  // namespace app
