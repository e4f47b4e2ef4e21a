#pragma once
// A stream over one byte range of an open file, for answers of the asset scheme.

#include <gio/gio.h>

#include <cstdint>

namespace platform {

/// A stream of `length` bytes of `fd` from `offset`; it owns `fd` and closes it with itself.
/// Reads use pread, so nothing is held in memory beyond the reader's own buffer, and the stream
/// implements only the blocking read: GIO then runs every asynchronous read (which is how the
/// engine consumes an answer) on a thread of its pool, never on the main thread. A file that
/// shrinks while it is read ends the stream early.
GInputStream* file_range_stream_new(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace platform
