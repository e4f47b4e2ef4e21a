#include "asset_file.hpp"

#include "answer.hpp"
#include "requests.hpp"
#include "families/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace app {

std::variant<AssetFile, AssetRefusal> open_asset(std::string_view uri, const families::FsScope* scope) {
    auto path = asset_path_from_uri(uri);
    if (!path) return AssetRefusal{400, "bad asset address"};
    // The same scope as the file-system family: the page may not read through an image address
    // what it may not read through fs|read_file.
    std::string checked;
    try {
        if (!scope) throw CommandError{families::forbidden_path_text(*path)};
        checked = scope->check(*path);
    } catch (const CommandError& error) {
        return AssetRefusal{403, error.text};
    }
    struct stat st {};
    if (::stat(checked.c_str(), &st) != 0) return AssetRefusal{404, "not found"};
    int fd = -1;
    try {
        fd = families::open_regular_file(checked, "read");
    } catch (const CommandError& error) {
        return AssetRefusal{403, error.text};
    }
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return AssetRefusal{404, "not found"};
    }
    if (std::uint64_t(st.st_size) > kLargestAsset) {
        ::close(fd);
        return AssetRefusal{413, "file too large: " + checked};
    }
    return AssetFile{fd, std::uint64_t(st.st_size), std::move(checked)};
}

}  // namespace app
