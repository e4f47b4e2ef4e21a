/*
 * Serves a window of an open file as a GInputStream subclass private to this source. The factory
 * creates an empty object and then fills in descriptor, offset and remaining count. Reads advance
 * the offset and lower the count until it reaches zero, which is the end of the stream. Close and
 * finalize share the descriptor field, where -1 means nothing is left to close.
 */
#include "file_range_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

struct FileRangeStream {
    GInputStream parent;
    int fd;
    std::uint64_t offset;
    std::uint64_t remaining;
};

struct FileRangeStreamClass {
    GInputStreamClass parent_class;
};

GType file_range_stream_get_type();

G_DEFINE_TYPE(FileRangeStream, file_range_stream, G_TYPE_INPUT_STREAM)

FileRangeStream* self_of(GInputStream* stream) {
    return G_TYPE_CHECK_INSTANCE_CAST(stream, file_range_stream_get_type(), FileRangeStream);
}

gssize read_range(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    FileRangeStream* self = self_of(stream);
    // With 10 bytes remaining, a request for 4096 becomes 10; comparing in 64 bits keeps a large
    // remainder from being cut first.
    count = gsize(std::min<std::uint64_t>(count, self->remaining));
    if (count == 0) return 0;
    for (;;) {
        // Inside the loop, so a read interrupted by a signal notices cancellation before it
        // retries.
        if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
        ssize_t n = ::pread(self->fd, buffer, count, off_t(self->offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int code = errno;
            g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
            return -1;
        }
        if (n == 0) self->remaining = 0;  // the file shrank: end here rather than pad
        self->offset += std::uint64_t(n);
        self->remaining -= std::min<std::uint64_t>(std::uint64_t(n), self->remaining);
        return n;
    }
}

gboolean close_range(GInputStream* stream, GCancellable*, GError**) {
    FileRangeStream* self = self_of(stream);
    // Clearing the field as it closes keeps finalize from closing a descriptor number that may
    // since have been reused.
    if (self->fd >= 0) ::close(std::exchange(self->fd, -1));
    return TRUE;
}

void finalize_range(GObject* object) {
    FileRangeStream* self = self_of(G_INPUT_STREAM(object));
    if (self->fd >= 0) ::close(std::exchange(self->fd, -1));
    G_OBJECT_CLASS(file_range_stream_parent_class)->finalize(object);
}

void file_range_stream_class_init(FileRangeStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize_range;
    G_INPUT_STREAM_CLASS(klass)->read_fn = read_range;
    G_INPUT_STREAM_CLASS(klass)->close_fn = close_range;
}

void file_range_stream_init(FileRangeStream* self) {
    // GObject zero-fills instances, and 0 is a valid descriptor.
    self->fd = -1;
    self->offset = 0;
    self->remaining = 0;
}

}  // namespace

GInputStream* file_range_stream_new(int fd, std::uint64_t offset, std::uint64_t length) {
    auto* self = static_cast<FileRangeStream*>(g_object_new(file_range_stream_get_type(), nullptr));
    self->fd = fd;
    self->offset = offset;
    self->remaining = length;
    return G_INPUT_STREAM(self);
}

}  // namespace platform
