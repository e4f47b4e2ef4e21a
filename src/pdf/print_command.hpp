#pragma once
// The body of the backend command print_to_pdf: the page a window's web view shows, printed to
// an A4 PDF file by the web engine.

#include "result_channel.hpp"

#include <functional>
#include <optional>
#include <string>

namespace pdf {

/// Prints what one window's web view shows. Used on the main thread only.
class PagePrinter {
public:
    virtual ~PagePrinter() = default;
    /// Starts printing the page into the file `path` with the layout of `kPageLayout`, or fails
    /// at once. The outcome goes through `sender`, now or later, always on the main thread; a
    /// printing that can no longer finish (its page's process died) drops `sender` unused.
    virtual void print_page(const std::string& path, ResultSender sender) = 0;
};

/// Work for the main thread with the calling window's printer.
using WebviewWork = std::function<void(PagePrinter&)>;

/// Places `work` on the main thread, to run there with the calling window's printer. Answers the
/// shell's error text when the work cannot be placed; it then never runs.
using RunOnWebview = std::function<std::optional<std::string>(WebviewWork work)>;

/// Prints the calling window's page into `path` and blocks the calling thread (a worker, never
/// the main thread) until the printing has answered, however long it takes. Answers the failure
/// text, or none once the file is written.
std::optional<std::string> print_to_pdf(const std::string& path, const RunOnWebview& run_on_webview);

}  // namespace pdf
