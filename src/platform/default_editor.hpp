#pragma once
// Making the program the desktop's default handler of Markdown files.

#include "app/shell.hpp"

namespace platform {

/// When the program's desktop entry is installed (system-wide or for this user), makes it the
/// default application for text/markdown, as `xdg-mime default` does. Without an installed
/// entry there is nothing the desktop could launch, and nothing changes.
app::DefaultEditorOutcome make_default_markdown_editor();

}  // namespace platform
