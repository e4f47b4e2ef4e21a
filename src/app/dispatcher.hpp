#pragma once
// The one entry from the page to the program's own commands.

#include "answer.hpp"
#include "shell.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace families {
class Families;
}

namespace app {

struct DispatchEnv {
    Shell& shell;
    TaskRunner& tasks;
    const LaunchInfo& launch;
    /// The shell's command families; without them every "family|operation" name is unknown.
    ::families::Families* families = nullptr;
    /// One thread for folder searches, which answer in the order asked; without it they run on
    /// the calling thread.
    TaskRunner* searches = nullptr;
    /// Opens an address in the user's browser from a worker thread: none once it has opened, else
    /// the opener's error text. Unset where there is no desktop to open it on.
    std::function<std::optional<std::string>(const std::string& url)> open_in_browser;
};

enum class Routed { NotFound, Accepted };

/// Finds the command, decodes its arguments and runs it: main-thread commands answer before this
/// returns, task commands answer later through `reply`. An unknown name answers nothing and is
/// reported as NotFound; the caller rejects it with "Command <name> not found".
/// Argument objects are never logged: some carry passwords.
Routed invoke_handler(std::string_view name, json args, Reply reply, DispatchEnv& env);

/// Whether `name` is one of the program's backend commands.
bool is_backend_command(std::string_view name);

}  // namespace app
