#pragma once

#include "shell.hpp"

#include <string>
#include <vector>

namespace app {

/// In the running instance: brings the window forward and hands the other launch's first file
/// (resolved against that launch's own working folder) to the page as "open-file".
void on_second_instance(Shell& shell, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace app
