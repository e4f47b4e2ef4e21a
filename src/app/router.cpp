#include "router.hpp"

namespace app {

std::string not_allowed_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

void route_call(Call call, Reply reply, DispatchEnv& env) {
    std::string name = call.name;
    if (invoke_handler(name, std::move(call.args), reply, env) == Routed::NotFound) {
        reply(Answer::failure("Command " + name + " not found"));
    }
}

}  // namespace app
