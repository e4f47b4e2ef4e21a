#include "engine_shutdown.hpp"

#include <glib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>

namespace platform {

namespace {

// WebKit names its helper processes WebKitWebProcess, WebKitNetworkProcess, ...; the kernel keeps
// the first 15 characters. Other children (a browser started by the opener) are not waited for.
std::string_view name_prefix(EngineHelpers which) {
    return which == EngineHelpers::WebProcesses ? "WebKitWebProc" : "WebKit";
}

/// Whether a child of this process that is such a helper still runs. A zombie has ended; only
/// the reaping is left.
bool engine_child_running(std::string_view prefix) {
    const std::string self = std::to_string(::getpid());
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    if (!proc) return false;
    bool running = false;
    while (const char* name = g_dir_read_name(proc)) {
        if (!g_ascii_isdigit(name[0])) continue;
        std::ifstream file(std::string("/proc/") + name + "/stat");
        std::string stat;
        if (!std::getline(file, stat)) continue;
        // pid (comm) state ppid ...; comm may itself hold spaces and parentheses.
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
        const std::string_view comm(stat.data() + open + 1, close - open - 1);
        const char state = stat[close + 2];
        const auto ppid_start = close + 4;
        const auto ppid_end = stat.find(' ', ppid_start);
        if (stat.compare(ppid_start, ppid_end - ppid_start, self) != 0) continue;
        if (comm.substr(0, prefix.size()) == prefix && state != 'Z') {
            running = true;
            break;
        }
    }
    g_dir_close(proc);
    return running;
}

}  // namespace

bool wait_for_engine_exit(EngineHelpers which, std::chrono::milliseconds limit) {
    constexpr auto kPoll = std::chrono::milliseconds(10);
    const gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(limit).count();
    while (engine_child_running(name_prefix(which))) {
        if (g_get_monotonic_time() >= deadline) return false;
        // The engine's side of the shutdown (closing its connections to the helpers) runs here.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(std::chrono::microseconds(kPoll).count());
    }
    return true;
}

}  // namespace platform
