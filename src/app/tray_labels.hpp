#pragma once
// The native side's own texts in the interface language: the tray's, and the question asked
// when the page does not answer a quit request.

#include <string>
#include <string_view>

namespace app {

struct TrayLabels {
    std::string show;
    std::string quit;
    std::string title;
    /// Asked when the page does not answer a close or quit request: quit anyway, or wait.
    std::string unresponsive;
    std::string quit_anyway;
    std::string keep_waiting;
};

/// Labels for a locale code, matched exactly; unknown codes get the English row.
TrayLabels tray_labels(std::string_view locale);

}  // namespace app
