/*
 * Appends the program's identifier to GLib's XDG base folders; it only builds strings and creates
 * no folder.
 */
#include "user_dirs.hpp"

#include "../../config/app_config.hpp"

#include <glib.h>

#include <filesystem>

namespace platform {

UserDirs user_dirs() {
    const std::string id(config::kIdentifier);
    UserDirs dirs;
    dirs.data = std::string(g_get_user_data_dir()) + "/" + id;
    dirs.config = std::string(g_get_user_config_dir()) + "/" + id;
    dirs.cache = std::string(g_get_user_cache_dir()) + "/" + id;
    dirs.web_data = dirs.data + "/webkitgtk";
    dirs.web_cache = dirs.cache + "/webkitgtk";
    std::error_code ec;
    // A failed read gives an empty path instead of throwing, so `resource` is then empty.
    dirs.resource = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
    return dirs;
}

}  // namespace platform
