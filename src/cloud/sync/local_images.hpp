#pragma once
// The local images a Markdown text links to: "![alt](target)" links to .png, .jpg, .jpeg, .gif
// and .webp files relative to the document's folder. The link target is trimmed and cut at its
// first "?" or "#"; web, data and the program's own addresses, absolute paths and drive-letter
// paths are left out. On this system "/" alone separates path components.

#include <string>
#include <string_view>
#include <vector>

namespace cloud {

struct LocalImageRef {
    std::string ref_path;  // the cut link, in the letter case of the text
    std::string path;      // base / document folder / link
};

/// One image link that names a local image, whether or not its file is there.
struct ImageLink {
    LocalImageRef ref;
    bool present = false;  // the path names a regular file (links followed)
    bool missing = false;  // nothing at all is at the path
};

/// Every image link of the text, in order, resolved against `base` and the folder part of
/// `doc_path` (relative to `base`, may be empty).
std::vector<ImageLink> image_links(std::string_view content, const std::string& base, std::string_view doc_path);

/// The links whose files are present.
std::vector<LocalImageRef> collect_local_images(std::string_view content, const std::string& base,
                                                std::string_view doc_path);

/// The captured targets of "![...](...)" in the text, left to right, as the pattern
/// !\[[^\]]*\]\(([^)]+)\) finds them (across line breaks).
std::vector<std::string_view> image_link_targets(std::string_view content);

/// Whether the name ends in one of the image extensions above (ASCII letters in any case).
bool has_image_extension(std::string_view name);

}  // namespace cloud
