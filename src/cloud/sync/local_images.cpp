/*
 * Finds Markdown image links in a text and resolves those that name local image files against the
 * document's folder. A scanner first extracts raw targets; these are trimmed, cut and filtered,
 * and the remaining ones are looked up on disk. The lookup separates a regular file, a missing one
 * and an undecided case, which lets the caller treat them differently.
 */
#include "local_images.hpp"

#include "unicode_text.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace cloud {

namespace {

// Bytes outside A to Z are untouched, so multi-byte UTF-8 sequences survive and the length stays
// the same.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (auto prefix : prefixes) {
        if (text.starts_with(prefix)) return true;
    }
    return false;
}

// "a/b.md" gives "a"; a bare "b.md" gives an empty string, which leaves the base folder as it is.
std::string folder_part(std::string_view doc_path) {
    auto slash = doc_path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(doc_path.substr(0, slash));
}

}  // namespace

// The targets are views into the content, which must outlive them.
std::vector<std::string_view> image_link_targets(std::string_view content) {
    std::vector<std::string_view> targets;
    std::size_t from = 0;
    while (true) {
        const std::size_t start = content.find("![", from);
        if (start == std::string_view::npos) break;
        // The alternative text runs to the first "]", which must be followed by "(".
        const std::size_t close = content.find(']', start + 2);
        if (close == std::string_view::npos) break;
        if (close + 1 >= content.size() || content[close + 1] != '(') {
            // The search resumes just past this "!", because another link may begin later. In
            // "![a] ![b](c.png)" the first "]" is followed by a space, and the rescan then finds
            // "c.png".
            from = start + 1;
            continue;
        }
        const std::size_t open = close + 2;
        const std::size_t end = content.find(')', open);
        if (end == std::string_view::npos) break;  // no later start can find a ")" either
        if (end == open) {
            from = start + 1;
            continue;
        }
        targets.push_back(content.substr(open, end - open));
        from = end + 1;
    }
    return targets;
}

bool has_image_extension(std::string_view name) {
    const std::string lower = ascii_lower(name);
    for (std::string_view ext : {".png", ".jpg", ".jpeg", ".gif", ".webp"}) {
        if (lower.ends_with(ext)) return true;
    }
    return false;
}

std::vector<ImageLink> image_links(std::string_view content, const std::string& base, std::string_view doc_path) {
    std::vector<ImageLink> links;
    const std::filesystem::path folder = std::filesystem::path(base) / folder_part(doc_path);
    for (std::string_view target : image_link_targets(content)) {
        std::string link = trim_unicode_space(target);
        // Cutting comes before the extension test, so "img/a.png?w=2" is accepted as "img/a.png".
        if (auto cut = link.find_first_of("?#"); cut != std::string::npos) link.resize(cut);
        if (link.empty()) continue;
        const std::string lower = ascii_lower(link);
        if (starts_with_any(lower, {"http://", "https://", "data:", "asset:", "zuvra:"})) continue;
        if (link.front() == '/' || (link.size() > 1 && link[1] == ':')) continue;
        if (!has_image_extension(lower)) continue;

        ImageLink found;
        found.ref = {link, (folder / link).string()};
        struct stat info{};
        if (stat(found.ref.path.c_str(), &info) == 0) {
            found.present = S_ISREG(info.st_mode);
        } else {
            // stat follows symbolic links, so a dangling one counts as missing. A directory or a
            // permission error leaves both flags false, meaning neither upload the file nor assume
            // it is gone.
            found.missing = errno == ENOENT || errno == ENOTDIR;
        }
        links.push_back(std::move(found));
    }
    return links;
}

std::vector<LocalImageRef> collect_local_images(std::string_view content, const std::string& base,
                                                std::string_view doc_path) {
    std::vector<LocalImageRef> found;
    for (auto& link : image_links(content, base, doc_path)) {
        if (link.present) found.push_back(std::move(link.ref));
    }
    return found;
}

}  // namespace cloud
