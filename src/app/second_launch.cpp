/*
 * Resolves the other launch's file, reveals the window, then emits the file if there is one.
 */
#include "second_launch.hpp"

#include "file_status.hpp"

namespace app {

void on_second_instance(Shell& shell, const std::vector<std::string>& args, const std::string& cwd) {
    auto file = first_file_argument(args, cwd);
    shell.reveal_main_window();
    if (file) shell.emit("open-file", *file);
}

}  // namespace app
