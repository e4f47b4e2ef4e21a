/*
 * Answers requests from one brotli-packed blob: a path is mapped to a stored key, the key finds
 * its row, and the row's stream is decompressed into a new buffer. The index is filled in the
 * constructor and only read afterwards. Unpacked bytes are not cached, so each read pays for
 * decompression again. An unknown key gives none, while a damaged row throws AssetError.
 */
#include "asset_table.hpp"

#include <brotli/decode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace config {

namespace {

// The packed files are read once per request, mostly at start-up: between requests their pages
// need not stay mapped (they stay in the page cache), so an idle window keeps none of them. The whole
// blob goes, with the pages a read mapped around the file it asked for.
void release_pages(std::span<const std::uint8_t> blob) {
    const std::uint8_t* data = blob.data();
    const std::size_t size = blob.size();
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start, so the range grows outward to whole pages: with
    // 4096-byte pages, 0x1000 bytes at 0x1010 become 0x1000 to 0x3000. Neighbouring data on the
    // edge pages is dropped as well.
    const auto start = std::uintptr_t(data) & ~(page - 1);
    const auto end = (std::uintptr_t(data) + size + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace

AssetTable::AssetTable(std::span<const std::uint8_t> blob, std::span<const AssetEntry> entries,
                       std::vector<std::string> script_hashes, PackedPages pages)
    : blob_(blob), entries_(entries), script_hashes_(std::move(script_hashes)), pages_(pages) {
    index_.reserve(entries_.size());
    // Keys are views and values are pointers into the caller's rows, so those rows must outlive
    // the table. For a duplicate key the first row stays.
    for (const auto& entry : entries_) index_.emplace(entry.key, &entry);
}

const AssetEntry* AssetTable::find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : it->second;
}

std::optional<std::string> AssetTable::resolve(std::string_view path) const {
    std::string key(path);
    // The order decides: "/" tries "/", "/.html" and "//index.html" before the entry page.
    for (const std::string& candidate :
         {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (find(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> AssetTable::unpack(const AssetEntry& entry) const {
    if (std::size_t(entry.offset) + entry.packed_size > blob_.size()) {
        throw AssetError{"嵌入资源损坏：" + std::string(entry.key)};
    }
    std::vector<std::uint8_t> out(entry.size);
    std::size_t out_size = out.size();
    auto result = BrotliDecoderDecompress(entry.packed_size, blob_.data() + entry.offset, &out_size,
                                          out.data());
    // The output lies in its own buffer, so the pages can go before the result is checked, even
    // after a failed read.
    if (pages_ == PackedPages::ReleasedAfterRead) release_pages(blob_);
    // Brotli sets out_size to the bytes written; a stream shorter than the row claims still
    // succeeds, so the size is compared too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size) {
        throw AssetError{"嵌入资源解压失败：" + std::string(entry.key)};
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    const AssetEntry* entry = find(key);
    if (!entry) return std::nullopt;
    return unpack(*entry);
}

std::vector<std::string> AssetTable::script_hashes(std::string_view /*page_key*/) const {
    // No embedded page carries an inline script, so every page gets only the file hashes.
    return script_hashes_;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/vnd.microsoft.icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    }};
    // The comparison is case-sensitive: "/a.PNG" falls through to the generic type.
    for (const auto& [ext, type] : types) {
        if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace config
