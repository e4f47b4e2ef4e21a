/*
 * Builds form posts to the sign-in service and reads its answers strictly. sso_post_form puts the
 * client id before the caller's fields, encodes and sends them, and leaves the answer to
 * check_sso_response, which sorts out HTTP failures before it parses. parse_json_text also serves
 * for error bodies, where sso_error_text looks for a message to show. Failures travel as Result
 * values; the one exception type declared here does not leave the parser.
 */
#include "sso_requests.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace cloud {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_form_encoded(std::string& out, const std::string& text) {
    for (unsigned char c : text) {
        // These characters stay as they are under the form encoding, which differs from plain
        // percent-encoding in that a space becomes "+" and "~" is escaped.
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                          c == '-' || c == '.' || c == '_';
        if (kept) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // The high half of the byte comes first: "/" is 0x2F, so 2 and 15 give "%2F".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
}

// Carries the repeated name out of the parser callback, which has no other way to stop the parse
// with a reason. It is no json::exception and so needs its own catch.
struct DuplicateMember {
    std::string name;
};

}  // namespace

std::string urlencoded_form(const FormFields& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // After the first pair the text holds at least "=", so this test puts "&" between pairs
        // even when a name is empty: a="b c" and d="/" give "a=b+c&d=%2F".
        if (!out.empty()) out.push_back('&');
        append_form_encoded(out, name);
        out.push_back('=');
        append_form_encoded(out, value);
    }
    return out;
}

Result<json> parse_json_text(std::string_view text) {
    // One set of names for each object still open, innermost last. A name may recur at another
    // depth, as in {"a":{"a":1}}, but {"a":1,"a":2} is refused.
    std::vector<std::set<std::string>> names;
    auto refuse_duplicates = [&names](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: names.emplace_back(); break;
            case json::parse_event_t::object_end:
                if (!names.empty()) names.pop_back();
                break;
            case json::parse_event_t::key: {
                auto name = parsed.get<std::string>();
                // insert reports false for a name already in the set; without this test the parser
                // would accept the repeat and keep one of the values.
                if (names.empty() || !names.back().insert(name).second) throw DuplicateMember{name};
                break;
            }
            default: break;
        }
        // Returning false would make the parser discard the value.
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), refuse_duplicates);
    } catch (const json::exception& error) {
        return CloudError::network(error.what());
    } catch (const DuplicateMember& duplicate) {
        return CloudError::network("duplicate member `" + duplicate.name + "`");
    }
}

Result<json> check_sso_response(const HttpResponse& response) {
    auto body = response.text();
    if (!body) return body.error();
    // Decided before parsing, so an error page that is not JSON keeps its status, and its body
    // stays available to sso_error_text.
    if (response.status < 200 || response.status > 299) return CloudError::http(response.status, *body);
    auto parsed = parse_json_text(*body);
    if (!parsed) return CloudError::network("响应不是合法 JSON：" + parsed.error().text);
    return parsed;
}

Result<json> sso_post_form(const std::string& path, const FormFields& pairs, const CloudSettings& settings) {
    FormFields form;
    form.reserve(pairs.size() + 1);
    // Placed first, with the caller's fields following in their given order.
    form.emplace_back("client_id", settings.oauth_client_id);
    form.insert(form.end(), pairs.begin(), pairs.end());

    auto client = build_http_client(settings);
    if (!client) return client.error();
    HttpRequest request;
    request.method = "POST";
    request.url = settings.sso_api_base + path;
    request.header("Content-Type", "application/x-www-form-urlencoded").header("accept", "application/json");
    request.body = urlencoded_form(form);
    auto answer = client->send(request);
    if (!answer) return answer.error();
    return check_sso_response(*answer);
}

// For an HTTP failure the service's own words win, error_description before error. A body that is
// not a JSON object, or has neither as a non-empty string, gives the error's general text.
std::string sso_error_text(const CloudError& error) {
    switch (error.kind) {
        case CloudError::Kind::Http: {
            auto body = parse_json_text(error.body);
            if (body && body->is_object()) {
                for (const char* member : {"error_description", "error"}) {
                    auto it = body->find(member);
                    if (it != body->end() && it->is_string() && !it->get<std::string>().empty()) {
                        return it->get<std::string>();
                    }
                }
            }
            return error.display();
        }
        case CloudError::Kind::Network: return error.text;
        default: return error.display();
    }
}

// The original kind and status are dropped here; only the text goes on.
CloudError sso_failure(const CloudError& error) { return CloudError::network(sso_error_text(error)); }

// Rebuilds the value recursively: arrays keep their element order, and values that are neither
// array nor object are returned as they are.
json sorted_members(const json& value) {
    if (value.is_array()) {
        json out = json::array();
        for (const auto& element : value) out.push_back(sorted_members(element));
        return out;
    }
    if (!value.is_object()) return value;
    std::vector<std::string> names;
    for (const auto& [name, member] : value.items()) names.push_back(name);
    // Names compare byte by byte, so "Z" comes before "a".
    std::sort(names.begin(), names.end());
    json out = json::object();
    for (const auto& name : names) out[name] = sorted_members(value.at(name));
    return out;
}

}  // namespace cloud
