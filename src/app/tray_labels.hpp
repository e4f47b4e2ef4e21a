#pragma once
// The tray's texts in the interface language.

#include <string>
#include <string_view>

namespace app {

struct TrayLabels {
    std::string show;
    std::string quit;
    std::string title;
};

/// Labels for a locale code, matched exactly; unknown codes get the English row.
TrayLabels tray_labels(std::string_view locale);

}  // namespace app
