/*
 * Hands a call to the command families when they claim its name and are attached, otherwise to the
 * backend handlers.
 */
#include "router.hpp"

#include "families/families.hpp"

namespace app {

std::string not_allowed_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

void route_call(Call call, Reply reply, DispatchEnv& env) {
    if (families::is_family_call(call.name) && env.families) {
        env.families->route(std::move(call), std::move(reply), env.shell, env.tasks);
        return;
    }
    std::string name = call.name;
    // The reply is passed without a move because it is still needed here when no handler has the
    // name.
    if (invoke_handler(name, std::move(call.args), reply, env) == Routed::NotFound) {
        reply(Answer::failure(not_found_text(name)));
    }
}

}  // namespace app
