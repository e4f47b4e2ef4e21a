#pragma once
// The folders the file-system scope and the path family name, from the per-user folders.

#include "families/scope.hpp"

#include <string>

namespace platform {

/// $APPCONFIG, $APPDATA, $APPLOCALDATA, $APPCACHE, $APPLOG and $RESOURCE on this desktop.
families::ScopeFolders scope_folders();

/// The user's home folder.
std::string home_folder();

}  // namespace platform
