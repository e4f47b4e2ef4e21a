#pragma once
// The interface's files, compiled into the program as brotli streams.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace config {

/// One stored file: where its compressed bytes lie in the blob and how large it unpacks.
struct AssetEntry {
    std::string_view key;  // address path, always beginning with "/"
    std::uint32_t offset;
    std::uint32_t packed_size;
    std::uint32_t size;
};

/// Failure to unpack one stored file; the text is what that one request answers.
struct AssetError {
    std::string message;
};

/// What becomes of the blob's pages once a file has been unpacked from them.
enum class PackedPages {
    Kept,
    /// Unmapped from the process again: only for a blob in a read-only file mapping (the program's
    /// own data), whose pages the next read faults back in from the file.
    ReleasedAfterRead,
};

/// Read-only view over the embedded files and the CSP hash sources of their scripts.
/// Immutable after construction; safe to read from any thread.
class AssetTable {
public:
    AssetTable(std::span<const std::uint8_t> blob, std::span<const AssetEntry> entries,
               std::vector<std::string> script_hashes, PackedPages pages = PackedPages::Kept);

    /// The table compiled into this program.
    static const AssetTable& embedded();

    /// Exact-key lookup of the row, without unpacking.
    const AssetEntry* find(std::string_view key) const;

    /// The key that serves `path`: the path itself, else with ".html", else with "/index.html",
    /// else "/index.html". Answers none only for a table without an entry page.
    std::optional<std::string> resolve(std::string_view path) const;

    /// The unpacked bytes of the file under `key`, decompressed on each call; none when unknown.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

    /// Unpacks one row; an AssetError when the stored stream is damaged.
    std::vector<std::uint8_t> unpack(const AssetEntry& entry) const;

    /// A page's inline-script hashes (the entry page has none) followed by every script hash.
    std::vector<std::string> script_hashes(std::string_view page_key) const;

    std::span<const AssetEntry> entries() const { return entries_; }

private:
    std::span<const std::uint8_t> blob_;
    std::span<const AssetEntry> entries_;
    std::vector<std::string> script_hashes_;
    std::unordered_map<std::string_view, const AssetEntry*> index_;
    PackedPages pages_;
};

/// The Content-Type of a served file, chosen by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace config
