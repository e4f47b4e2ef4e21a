/*
 * Exercises a GInputStream that serves one byte range of an open file, on files large enough to
 * show mistakes in offsets and memory use. Sparse files supply gigabytes of length with a few
 * marked bytes, which are then read back either in one blocking call or through a chain of
 * asynchronous reads on a GLib main loop. The tests check that the stream delivers the requested
 * range, closes its descriptor, lets the loop run other sources and ends when the file does.
 */
#include "platform/file_range_stream.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace {

using testing_support::ScratchDir;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// Returns the resident memory of this process. The six characters of "VmRSS:" are cut off;
// std::stol then skips the blanks and stops at the unit behind the number. A result of -1 means
// the line was not found.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

/// A file of `size` bytes that are holes except for `text` at each of `marks`.
std::string sparse_file(const ScratchDir& scratch, std::uint64_t size,
                        const std::vector<std::pair<std::uint64_t, std::string>>& marks) {
    std::string path = (scratch.path / "sparse.bin").string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    // Extending by ftruncate writes no data, so a file of several GiB takes hardly any disk space
    // and its holes read as zero bytes.
    EXPECT_EQ(::ftruncate(fd, off_t(size)), 0);
    for (const auto& [at, text] : marks) EXPECT_EQ(::pwrite(fd, text.data(), text.size(), off_t(at)), ssize_t(text.size()));
    ::close(fd);
    return path;
}

/// Reads the stream to its end the way the engine consumes an answer: asynchronous reads of
/// `chunk` bytes on a main loop. Records on which threads the reads completed and whether the
/// loop kept turning meanwhile.
struct AsyncReader {
    // A null context means the default one, which g_timeout_add uses too, so timers run on this
    // loop.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GInputStream* stream;
    // GLib writes into this buffer while a read is pending, so the reader must stay alive and must
    // not resize it until done has run.
    std::vector<char> buffer;
    // Both are capped at keep_tail bytes: head keeps the first ones, tail the last.
    std::string head, tail;
    std::uint64_t total = 0;
    std::size_t keep_tail;
    std::string error;

    AsyncReader(GInputStream* s, std::size_t chunk, std::size_t keep) : stream(s), buffer(chunk), keep_tail(keep) {}
    ~AsyncReader() { g_main_loop_unref(loop); }

    void run() {
        next();
        g_main_loop_run(loop);
    }
    // Starts a single read. It is called once from run and then from done, so two reads never
    // overlap, which GInputStream would refuse as a pending operation.
    void next() {
        g_input_stream_read_async(stream, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, nullptr,
                                  [](GObject* source, GAsyncResult* result, gpointer data) {
                                      static_cast<AsyncReader*>(data)->done(source, result);
                                  },
                                  this);
    }
    void done(GObject* source, GAsyncResult* result) {
        GError* err = nullptr;
        gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &err);
        if (n < 0) {
            error = err->message;
            g_error_free(err);
            g_main_loop_quit(loop);
            return;
        }
        // Zero bytes for a non-empty buffer is how GIO reports the end of a stream, not an error.
        if (n == 0) {
            g_main_loop_quit(loop);
            return;
        }
        if (head.size() < keep_tail) head.append(buffer.data(), std::min<std::size_t>(std::size_t(n), keep_tail - head.size()));
        tail.append(buffer.data(), std::size_t(n));
        if (tail.size() > keep_tail) tail.erase(0, tail.size() - keep_tail);
        total += std::uint64_t(n);
        next();
    }
};

TEST(FileRangeStream, AGigabyteRangeCostsNoMemoryUpFront) {
    ScratchDir scratch;
    const std::string path = sparse_file(scratch, 6 * kGiB, {{0, "first"}});
    const long before = resident_kib();
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // "bytes=0-" of a 6 GiB file: the whole file as one range.
    GInputStream* stream = platform::file_range_stream_new(fd, 0, 6 * kGiB);
    char buffer[5];
    gsize got = 0;
    ASSERT_TRUE(g_input_stream_read_all(stream, buffer, sizeof buffer, &got, nullptr, nullptr));
    EXPECT_EQ(std::string(buffer, got), "first");
    // The difference is in KiB, so the limit is 8 MiB against a range of 6 GiB.
    EXPECT_LT(resident_kib() - before, 8 * 1024) << "the range is read as it is consumed, not held";
    g_object_unref(stream);  // closes the file
    // The stream owns the descriptor it was given: fcntl fails here because the last unref has
    // closed it.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(FileRangeStream, AsyncReadsGiveExactlyTheRangeWithoutBlockingTheLoop) {
    ScratchDir scratch;
    const std::uint64_t start = 2 * kGiB, length = 4 * 1024 * 1024;
    // The marks sit directly on both sides of each edge. A range that began one byte early would
    // put an "x" into head, and one that ran on would put "p" into tail.
    const std::string path =
        sparse_file(scratch, 3 * kGiB, {{start - 5, "xxxxx"}, {start, "BEGIN"}, {start + length - 4, "END!"}, {start + length, "past"}});
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    GInputStream* stream = platform::file_range_stream_new(fd, start, length);

    // A tick source on the same loop: if a read blocked the loop, it would stop counting.
    int ticks = 0;
    guint ticker = g_timeout_add(1, [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_CONTINUE;
    }, &ticks);
    AsyncReader reader(stream, 8192, 5);
    reader.run();
    g_source_remove(ticker);
    EXPECT_EQ(reader.error, "");
    EXPECT_EQ(reader.total, length);
    EXPECT_EQ(reader.head, "BEGIN");
    // Tail holds five bytes: one zero byte from the hole, which substr drops, and the four of
    // "END!".
    EXPECT_EQ(reader.tail.substr(1), "END!");
    EXPECT_GT(ticks, 0);
    g_object_unref(stream);
}

TEST(FileRangeStream, AFileThatShrinksEndsTheStreamEarly) {
    ScratchDir scratch;
    const std::string path = scratch.file("short.txt", "0123456789");
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // From offset 4 a ten-byte file has 6 bytes left, so the stream must end cleanly after
    // "456789" although 100 were announced.
    GInputStream* stream = platform::file_range_stream_new(fd, 4, 100);  // promised more than there is
    AsyncReader reader(stream, 3, 100);
    reader.run();
    EXPECT_EQ(reader.head, "456789");
    EXPECT_EQ(reader.total, 6u);
    g_object_unref(stream);
}

}  // namespace
