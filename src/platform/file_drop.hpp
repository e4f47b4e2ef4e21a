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

/// The local paths the addresses of a URI list name, in their order. Addresses that are not local
/// files are left out, and so are paths that are not UTF-8, as for start-up arguments: the page
/// knows paths only as Unicode text, and a stand-in for the bad bytes could name another file.
std::vector<std::string> dropped_local_paths(const std::vector<std::string>& uris);

/// Receives the local paths of one drop, in the order the source listed them (possibly none).
using FileDropSink = std::function<void(std::vector<std::string> paths)>;

/// Calls `sink` once for every drop on `view` whose source is another program and offers a URI
/// list, as `dropped_local_paths` reads it. Lives as long as the view; main thread.
void watch_file_drops(WebKitWebView* view, FileDropSink sink);

}  // namespace platform
