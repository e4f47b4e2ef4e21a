#include "scope_folders.hpp"

#include "user_dirs.hpp"

#include <glib.h>

namespace platform {

families::ScopeFolders scope_folders() {
    const UserDirs dirs = user_dirs();
    families::ScopeFolders folders;
    folders.app_config = dirs.config;
    // One data folder serves as both the roaming and the local one: Linux has no such split.
    folders.app_data = dirs.data;
    folders.app_local_data = dirs.data;
    folders.app_cache = dirs.cache;
    folders.app_log = dirs.data + "/logs";
    folders.resource = dirs.resource;
    return folders;
}

std::string home_folder() { return g_get_home_dir(); }

}  // namespace platform
