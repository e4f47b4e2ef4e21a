#pragma once
// Unicode rules the document keys and image links share, over ICU.

#include <string>
#include <string_view>

namespace cloud {

/// Without leading and trailing characters of the Unicode White_Space property. Text that is
/// not valid UTF-8 is trimmed only of ASCII white space at the invalid end.
std::string trim_unicode_space(std::string_view text);

/// The full, language-independent lower-case mapping (one character may become several; a
/// capital sigma takes its final form under the Final_Sigma condition). Invalid UTF-8 is
/// answered unchanged.
std::string unicode_lower(std::string_view text);

}  // namespace cloud
