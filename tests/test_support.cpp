/*
 * Writes a test file into a scratch folder, making missing parent folders first.
 */
#include "test_support.hpp"

#include <fstream>

namespace testing_support {

std::string ScratchDir::file(const std::string& name, const std::string& content) const {
    auto full = path / name;
    std::filesystem::create_directories(full.parent_path());
    // Binary mode keeps the bytes and line endings exactly as given.
    std::ofstream(full, std::ios::binary) << content;
    return full.string();
}

}  // namespace testing_support
