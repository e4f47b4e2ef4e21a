/*
 * Checks which URIs from a file drop become local paths: percent-escapes are decoded, and an
 * unusable entry is left out without stopping the ones after it.
 */
#include "platform/file_drop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FileDrops, OnlyLocalPathsThatAreUnicodeTextAreTaken) {
    struct Case {
        const char* name;
        std::vector<std::string> uris;
        std::vector<std::string> paths;
    };
    // The escapes %E4%B8%AD and %E6%96%87 are the UTF-8 bytes of the two characters in the
    // expected path, and %20 is its space. An empty URI yields no path, rather than an empty one.
    const std::vector<Case> cases = {
        {"plain and escaped", {"file:///home/u/a.md", "file:///home/u/%E4%B8%AD%E6%96%87%20b.md"},
         {"/home/u/a.md", "/home/u/中文 b.md"}},
        // GBK bytes of "中文": no stand-in character may take their place.
        {"not UTF-8", {"file:///home/u/%D6%D0%CE%C4.md", "file:///home/u/ok.md", "file:///home/u/%FF.md"},
         {"/home/u/ok.md"}},
        {"not local", {"https://example.com/a.md", "file://otherhost/a.md", "relative.md", ""}, {}},
        {"this machine by name", {"file://localhost/a.md"}, {"/a.md"}},
        {"order and repeats kept", {"file:///b.md", "file:///a.md", "file:///b.md"}, {"/b.md", "/a.md", "/b.md"}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::dropped_local_paths(c.uris), c.paths) << c.name;
}

}  // namespace
