/*
 * Adds a title to a finished PDF by appending to it, never rewriting earlier bytes.
 * set_document_title reads the file's tail once, picks the size, root, information reference and
 * table offset out of the last trailer by text search, and builds one string holding a new object,
 * a one-entry cross-reference table and a trailer that chains to the old table. The string goes to
 * the end of the file, and a failed write or sync cuts the file back to its former length. The
 * title passes through scalars_of and pdf_text_string, which turn UTF-8 into hexadecimal UTF-16BE.
 */
#include "document_title.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex>
#include <vector>

namespace pdf {

namespace {

// The trailer, the last cross-reference table and the information dictionary the printer writes
// all lie in the file's last few kilobytes; a document with a larger tail is not one it wrote.
constexpr std::size_t kTailBytes = 64 * 1024;

// Reads errno, so it has to run before any other system call can change it.
std::string system_error(const std::string& what) { return what + "：" + std::strerror(errno); }

/// The scalar values of UTF-8 text; a malformed sequence reads as U+FFFD.
std::vector<char32_t> scalars_of(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xE4 >> 4 is 0xE, so three bytes. A stray continuation
        // byte such as 0x80 fits no case and gets 0, which marks it malformed.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool good = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; good && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            good = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, below the 0x80 that
        // two bytes must reach.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (good && (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) good = false;
        out.push_back(good ? value : U'\uFFFD');
        // A malformed sequence skips one byte only, so E4 41 yields U+FFFD and then still the "A".
        i += good ? length : 1;
    }
    return out;
}

// Short reads are continued until the whole tail is in. An error or an early end gives an empty
// string, never a partial tail. For a size of 100000 the read starts at 34464.
std::string read_tail(int fd, std::uint64_t size) {
    const std::uint64_t from = size > kTailBytes ? size - kTailBytes : 0;
    std::string tail(std::size_t(size - from), '\0');
    std::size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, off_t(from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += std::size_t(n);
    }
    return tail;
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

std::string pdf_text_string(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    std::size_t units = 0;
    auto unit = [&](char32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
    };
    for (char32_t c : scalars_of(utf8)) {
        const std::size_t needed = c > 0xFFFF ? 2 : 1;
        // Checked before anything is appended, so a surrogate pair is never split: with 999 units
        // used, a character that needs two ends the title at 999.
        if (units + needed > kLongestTitle) break;
        units += needed;
        if (needed == 2) {
            // U+1F600 leaves 0xF600 after the subtraction, whose upper bits give D83D and whose
            // lower ten give DE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out + ">";
}

std::optional<std::string> set_document_title(const std::string& path, std::string_view title) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return system_error("打开 PDF 失败");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return system_error("读取 PDF 失败");
    if (!S_ISREG(st.st_mode)) return std::string("读取 PDF 失败：不是普通文件");
    const std::string tail = read_tail(fd, std::uint64_t(st.st_size));
    if (tail.empty()) return system_error("读取 PDF 失败");

    // The last trailer and the offset of the table it closes.
    const std::size_t startxref = tail.rfind("startxref");
    // Both searches run backwards because a file updated before holds several trailers, and only
    // the last one describes its current state.
    const std::size_t trailer = startxref == std::string::npos ? std::string::npos : tail.rfind("trailer", startxref);
    if (trailer == std::string::npos) return std::string("PDF 没有可追加的文件尾");
    const std::string dict = tail.substr(trailer, startxref - trailer);
    static const std::regex kPrevious(R"(^startxref\s+(\d+)\s+%%EOF\s*$)");
    static const std::regex kSize(R"(/Size\s+(\d+))");
    static const std::regex kRoot(R"(/Root\s+(\d+\s+\d+\s+R))");
    static const std::regex kInfo(R"(/Info\s+(\d+\s+\d+)\s+R)");
    const std::string ending = tail.substr(startxref);
    std::smatch previous, size, root, info;
    if (!std::regex_search(ending, previous, kPrevious) || !std::regex_search(dict, size, kSize) ||
        !std::regex_search(dict, root, kRoot))
        return std::string("PDF 的文件尾不完整");
    // /Size is one above the highest object number, so it serves as the first free one: /Size 12
    // makes the new object 12 and the new /Size 13.
    const unsigned long object = std::stoul(size[1]);

    // What the printer already said about the document (its producer, its date) stays.
    std::string kept;
    if (std::regex_search(dict, info, kInfo)) {
        const std::string header = std::regex_replace(std::string(info[1]), std::regex(R"(\s+)"), " ") + " obj";
        const std::size_t begins = tail.rfind(header, trailer);
        // A step that finds nothing hands npos on to the next, so kept stays empty and the title
        // is written alone.
        const std::size_t opens = begins == std::string::npos ? begins : tail.find("<<", begins);
        const std::size_t ends = opens == std::string::npos ? opens : tail.find("endobj", opens);
        const std::size_t closes = ends == std::string::npos ? ends : tail.rfind(">>", ends);
        if (closes != std::string::npos && closes > opens) {
            std::string body = tail.substr(opens + 2, closes - opens - 2);
            // The old entries are carried over whole or not at all, since a second /Title in the
            // same dictionary would be ambiguous.
            if (body.find("/Title") == std::string::npos) kept = " " + body;
        }
    }

    const std::uint64_t at = std::uint64_t(st.st_size) + 1;  // after the line feed that starts the update
    std::string update = "\n" + std::to_string(object) + " 0 obj\n<< /Title " + pdf_text_string(title) + kept + " >>\nendobj\n";
    // Must be taken before "xref" is appended, while the update's length still ends where the
    // table begins. With a file of 1000 bytes and 200 bytes of update so far, the object is at
    // 1001 and the table at 1200.
    const std::uint64_t table = std::uint64_t(st.st_size) + update.size();
    char entry[32];
    // A table entry has to be exactly 20 bytes, which is why a space precedes the line feed.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
    update += "xref\n" + std::to_string(object) + " 1\n" + entry + "trailer\n<< /Size " + std::to_string(object + 1) +
              " /Root " + std::string(root[1]) + " /Info " + std::to_string(object) + " 0 R /Prev " + std::string(previous[1]) +
              " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    if (::lseek(fd, 0, SEEK_END) < 0 || !write_all(fd, update) || ::fsync(fd) != 0) {
        // The text is built before the truncation, which could overwrite errno.
        const std::string failure = system_error("写入 PDF 标题失败");
        // A half-written update would hide the file's own trailer: take it back.
        [[maybe_unused]] const int restored = ::ftruncate(fd, st.st_size);
        return failure;
    }
    return std::nullopt;
}

}  // namespace pdf
