#pragma once
// The title a PDF viewer shows for an exported document. The engine's file printer writes no
// document information of its own, so the title is added afterwards as an incremental update:
// a new information dictionary appended after the file's last cross-reference section, which
// leaves every byte the printer wrote unchanged.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pdf {

/// The longest title written, in UTF-16 code units: no viewer shows more.
inline constexpr std::size_t kLongestTitle = 1000;

/// Gives the PDF at `path` the title `title` (UTF-8; cut to `kLongestTitle` units), keeping the
/// rest of its document information. Answers why it could not, or none. A file whose
/// cross-reference section is not a plain table is left unchanged.
std::optional<std::string> set_document_title(const std::string& path, std::string_view title);

/// The title as a PDF text string: UTF-16BE with its byte-order mark, in hexadecimal, so no
/// character of it can end the string or the dictionary early.
std::string pdf_text_string(std::string_view utf8);

}  // namespace pdf
