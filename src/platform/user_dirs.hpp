#pragma once
// The program's per-user folders, after the XDG base-directory rules.

#include <string>

namespace platform {

struct UserDirs {
    std::string data;        // $XDG_DATA_HOME/<id>: application data, local data
    std::string config;      // $XDG_CONFIG_HOME/<id>
    std::string cache;       // $XDG_CACHE_HOME/<id>
    std::string web_data;    // data/webkitgtk: the web view's profile (local storage)
    std::string web_cache;   // cache/webkitgtk
    std::string resource;    // the folder of the running executable
};

UserDirs user_dirs();

}  // namespace platform
