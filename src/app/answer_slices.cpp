/*
 * Cuts a large answer into JSON texts that each parse alone, and keeps them until the page fetches
 * them by id and index. Both slicers return at least one slice, and none is an empty string, which
 * lets HeldAnswers use an empty string as its mark for a slice already read.
 */
#include "answer_slices.hpp"

#include "../util/base64.hpp"

#include <algorithm>
#include <utility>

namespace app {

std::vector<std::string> slice_array_text(const json& array, std::size_t slice_bytes) {
    std::vector<std::string> slices;
    std::string slice = "[";
    // With slice_bytes 8, the elements 10, 20, 30 give "[10,20]" and "[30]": adding 30 would make
    // 10 characters.
    for (const auto& element : array) {
        std::string text = to_json_text(element);
        const bool has_elements = slice.size() > 1;
        // The slice as it would be closed with this element: a comma, the element, the bracket.
        if (has_elements && slice.size() + 1 + text.size() + 1 > slice_bytes) {
            slice += ']';
            slices.push_back(std::move(slice));
            slice = "[";
        }
        if (slice.size() > 1) slice += ',';
        slice += text;
    }
    slice += ']';
    slices.push_back(std::move(slice));
    return slices;
}

// A limit of 1048576 gives 262143 groups of four characters, so 786429 bytes and 1048574
// characters a slice.
std::vector<std::string> slice_bytes_text(std::span<const std::uint8_t> bytes, std::size_t slice_bytes) {
    // Four Base64 characters carry three bytes; the quotes take two more.
    const std::size_t per_slice = std::max<std::size_t>(1, (slice_bytes - std::min<std::size_t>(slice_bytes, 2)) / 4) * 3;
    std::vector<std::string> slices;
    std::size_t at = 0;
    do {
        const auto part = bytes.subspan(at, std::min(per_slice, bytes.size() - at));
        slices.push_back('"' + util::encode_base64(part, util::Base64Alphabet::Standard, util::Base64Padding::Padded) + '"');
        at += part.size();
    } while (at < bytes.size());
    return slices;
}

std::string answer_part_error() { return "命令答案的这一部分不存在或已过期"; }

std::string HeldAnswers::hold(std::string name, std::string page, std::vector<std::string> slices,
                              Clock::time_point now) {
    if (held_.size() >= kMaxHeldAnswers) held_.erase(held_.begin());
    std::string id = std::to_string(++last_id_);
    // Counted before the slices are moved into the record.
    const std::size_t unread = slices.size();
    held_.push_back({id, std::move(name), std::move(page), std::move(slices), unread, now});
    return id;
}

std::optional<std::string> HeldAnswers::take(std::string_view name, std::string_view page, std::string_view id,
                                             std::size_t index) {
    auto at = std::find_if(held_.begin(), held_.end(), [&](const Held& held) {
        return held.id == id && held.name == name && held.page == page;
    });
    // A refused request changes nothing, so a wrong index or page does not use up a slice.
    if (at == held_.end() || index >= at->slices.size() || at->slices[index].empty()) return std::nullopt;
    std::string slice = std::exchange(at->slices[index], std::string());
    if (--at->unread == 0) held_.erase(at);
    return slice;
}

void HeldAnswers::forget_other_pages(std::string_view page) {
    std::erase_if(held_, [&](const Held& held) { return held.page != page; });
}

void HeldAnswers::forget_expired(Clock::time_point now) {
    // Age runs from hold and reading does not renew it; at exactly 60 seconds the answer goes.
    std::erase_if(held_, [&](const Held& held) { return now - held.since >= kHeldAnswerLifetime; });
}

}  // namespace app
