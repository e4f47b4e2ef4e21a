#pragma once
// The file-system family's operations over POSIX. Paths are absolute and already checked against
// the scope; every failure throws app::CommandError with a text naming the path and the OS error.
// All of them block on the disk: callers run them on the worker pool.

#include "app/answer.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace families {

/// Whether something exists at `path` (a link counts by what it points to).
bool path_exists(const std::string& path);

/// {isFile, isDirectory, isSymlink, size, mtime, atime, mode}: kinds and sizes of what a link
/// points to, `isSymlink` of the path itself; times in milliseconds since the Unix epoch.
app::json file_info(const std::string& path);

/// One entry per name in the folder, sorted by name: {name, isDirectory, isFile, isSymlink},
/// where a link is described by what it points to and also has `isSymlink`.
app::json read_dir(const std::string& path);

/// Opens a regular file for reading, never waiting on the way: a folder, a named pipe, a device
/// or a socket is refused ("failed to <what> <path>: ...") without blocking on it; a file that
/// cannot be opened fails as a read.
/// Answers the descriptor, which the caller closes.
int open_regular_file(const std::string& path, std::string_view what);

/// The bytes of a regular file; anything else is refused as `open_regular_file` does.
std::vector<std::uint8_t> read_file(const std::string& path);

/// The file's text; a file that is not valid UTF-8 is refused rather than altered, since the
/// interface reads other encodings from the bytes itself.
std::string read_text_file(const std::string& path);

/// Replaces the file's content atomically: a temporary file in the same folder is written,
/// flushed and renamed over the target. An existing target keeps its mode (and, where allowed,
/// its owner); a link is written through to the file it names; on failure the old content stays
/// and no temporary file is left.
void write_file(const std::string& path, std::span<const std::uint8_t> bytes);

/// Creates a new file holding `bytes`; fails with "File exists (os error 17)" when anything, a
/// dangling link included, already has the name, so a file that must not replace another cannot.
/// On any other failure the half-written file is removed again.
void create_new_file(const std::string& path, std::span<const std::uint8_t> bytes);

/// Creates the folder; `recursive` creates missing parents too and accepts an existing folder.
void make_dir(const std::string& path, bool recursive);

/// Removes a file, a link (not what it names) or an empty folder; `recursive` removes a folder
/// with everything in it, never following links inside.
void remove_path(const std::string& path, bool recursive);

/// rename(2): replaces an existing file of the new name.
void rename_path(const std::string& from, const std::string& to);

/// Copies a regular file's bytes and mode (a source that is not a regular file is refused), replacing the target atomically like `write_file`.
void copy_file(const std::string& from, const std::string& to);

/// How failures describe an errno value: "No such file or directory (os error 2)".
std::string os_error(int error);

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace families
