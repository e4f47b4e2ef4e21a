#pragma once
// Files dropped on the web view from outside the program, as local paths.
//
// The engine lets the page see a drop but keeps the file addresses from it, so the paths are taken
// here from the drag's "text/uri-list" data, which the engine itself asks the drag source for. The
// engine's own handling of the drop goes on unchanged.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

/// Receives the local paths of one drop, in the order the source listed them (possibly none).
using FileDropSink = std::function<void(std::vector<std::string> paths)>;

/// Calls `sink` once for every drop on `view` whose source is another program and offers a URI
/// list. Addresses that are not local files are left out. Lives as long as the view; main thread.
void watch_file_drops(WebKitWebView* view, FileDropSink sink);

}  // namespace platform
