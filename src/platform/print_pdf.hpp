#pragma once
// Printing the page of a web view into a PDF file through GTK's file printer, without a dialog.

#include "../pdf/print_command.hpp"

#include <webkit2/webkit2.h>

namespace platform {

/// The printer of one web view; lives as long as the view's window. Main thread only.
class WebViewPrinter final : public pdf::PagePrinter {
public:
    explicit WebViewPrinter(WebKitWebView* view) : view_(view) {}

    /// A4 with the margins of `pdf::kPageLayout` and backgrounds, to GTK's "Print to File" printer
    /// (its name as the desktop's language spells it). Answers from the operation's "failed" and
    /// "finished" signals; when the page's process dies first, the sender is dropped unused.
    void print_page(const std::string& path, pdf::ResultSender sender) override;

private:
    WebKitWebView* view_;
};

}  // namespace platform
