#pragma once
// Rich text on the desktop's clipboard, written by the program itself: the engine rewrites any HTML
// that a page puts on the clipboard (computed styles inlined), so the page's own markup goes this way.

#include <optional>
#include <string>

namespace platform {

/// Offers `html` as text/html and `text` as the text targets (UTF8_STRING, text/plain;charset=utf-8,
/// ...) on the CLIPBOARD selection. The program owns them until another program takes the
/// clipboard. Main thread only. Answers the error text when the clipboard cannot be taken.
std::optional<std::string> offer_rich_clipboard(std::string html, std::string text);

}  // namespace platform
