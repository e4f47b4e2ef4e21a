#pragma once
// The shell's command families that the page calls as "family|operation": files, dialogs, the
// opener, the window, events, paths and the application's identity, with the permission grant
// that decides which of them the page may call at all.

#include "desktop.hpp"
#include "scope.hpp"

#include "app/router.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace families {

/// Whether a call name addresses a family operation rather than a backend command.
bool is_family_call(std::string_view name);

/// How the grant answers for one operation name.
enum class Grant { Unknown, Refused, Granted };
Grant grant_of(std::string_view name);

class Families {
public:
    /// `home` is the user's home folder (the "home" base folder); `desktop` must outlive this.
    Families(const ScopeFolders& folders, std::string home, Desktop& desktop);

    /// Answers the call exactly once through `reply`, on the main thread. Checked in this order:
    /// the grant ("Command <name> not found" / "Command <name> not allowed by ACL"), the arguments,
    /// then each path against the scope ("forbidden path: <path>") or the address against the
    /// opener's list ("Not allowed to open url <address>"). File work runs on `tasks`.
    void route(app::Call call, app::Reply reply, app::Shell& shell, app::TaskRunner& tasks);

    const FsScope& scope() const { return state_.scope; }

    /// What the operations share; the families' own code reaches it, nobody else.
    struct State {
        ScopeFolders folders;
        std::string home;
        FsScope scope;
        Desktop& desktop;
        std::uint64_t next_listener = 1;
    };

private:
    State state_;
};

}  // namespace families
