#include "folder_walk.hpp"

#include "text_search.hpp"
#include "utf8.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace search {

namespace {

constexpr std::array<std::string_view, 14> kSkippedFolders = {
    ".git", ".svn", "dist", ".idea", "build", ".next", ".vscode", ".gradle",
    "node_modules", "target", ".cache", "vendor", "bin", "__pycache__"};

constexpr std::array<std::string_view, 18> kExtensions = {
    "md", "js", "ts", "rs", "py", "txt", "yml", "xml", "htm", "css",
    "tsx", "jsx", "json", "yaml", "toml", "html", "scss", "markdown"};

enum class State : unsigned char { Queued, Running, Done };

struct FileItem {
    explicit FileItem(std::string p) : path(std::move(p)) {}
    std::string path;
    State state = State::Queued;
    FileHits found;
};

struct FolderItem {
    FolderItem(std::string p, std::string real) : path(std::move(p)), physical(std::move(real)) {}
    std::string path;
    std::string physical;  // normalised, links followed: what the scope is asked about
    bool identified = false;  // dev and ino are known: the folder could be opened
    dev_t dev = 0;
    ino_t ino = 0;
    // The item that lists this same folder, when another path reached it first: its listing
    // serves both, so no folder is listed twice however many links lead to it.
    FolderItem* same_as = nullptr;
    State state = State::Queued;
    // Filled by the listing; fixed once the item is Done, so pointers into them stay valid.
    std::vector<FileItem> files;  // regular files with a searched extension, not too large
    std::vector<std::unique_ptr<FolderItem>> folders;
};

/// The physical path of a link or an entry of unknown type, or none when it leads nowhere.
std::optional<std::string> resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

struct Job {
    FolderItem* folder = nullptr;
    FileItem* file = nullptr;
    State& state() const { return folder ? folder->state : file->state; }
};

/// What one thread needs to search: its own matcher and read buffer.
struct Worker {
    explicit Worker(const Pattern& pattern) : matcher(pattern) {}
    Matcher matcher;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;

    char* reserve(std::size_t size) {
        if (size > capacity) {
            buffer.reset(new char[size]);  // left uninitialised: it is read into at once
            capacity = size;
        }
        return buffer.get();
    }
};

/// The folders listed so far, by device and inode, shared by the threads of one walk.
class ListedFolders {
public:
    /// The item already listing this folder, or none after taking it for `folder`.
    FolderItem* claim(FolderItem& folder) {
        std::lock_guard lock(mutex_);
        auto [at, fresh] = items_.try_emplace(std::make_pair(folder.dev, folder.ino), &folder);
        return fresh ? nullptr : at->second;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<dev_t, ino_t>, FolderItem*> items_;
};

void list_folder(FolderItem& folder, ListedFolders& listed, const SearchBounds& bounds) {
    if (bounds.may_read && !bounds.may_read(folder.physical)) return;
    const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat self;
    if (::fstat(fd, &self) != 0) {
        ::close(fd);
        return;
    }
    folder.dev = self.st_dev;
    folder.ino = self.st_ino;
    folder.identified = true;
    // A folder some other path already reached (a link back to an ancestor, or two links to
    // one folder) is listed once: otherwise two links per level double the walk at each level.
    if ((folder.same_as = listed.claim(folder))) {
        ::close(fd);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (!utf8::valid(name)) continue;  // a name that is not text is not an entry we can answer
        struct stat st;
        bool have_stat = false;
        bool is_folder;
        std::optional<std::string> physical;  // known at once only for links and unknown types
        if (entry->d_type == DT_DIR) {
            is_folder = true;
        } else if (entry->d_type == DT_REG) {
            is_folder = false;
        } else {  // a link, or a file system that does not say: links are followed
            if (::fstatat(fd, entry->d_name, &st, 0) != 0) continue;  // a broken link, say
            have_stat = true;
            is_folder = S_ISDIR(st.st_mode);
            if (is_folder ? !enters_folder(name) : !searched_extension(name)) continue;
            physical = resolved(join_path(folder.path, name));
            if (!physical) continue;
        }
        if (is_folder) {
            if (enters_folder(name)) {
                folder.folders.push_back(std::make_unique<FolderItem>(
                    join_path(folder.path, name), physical ? std::move(*physical) : join_path(folder.physical, name)));
            }
            continue;
        }
        if (!searched_extension(name)) continue;
        if (bounds.may_read && !bounds.may_read(physical ? *physical : join_path(folder.physical, name))) continue;
        if (!have_stat && ::fstatat(fd, entry->d_name, &st, 0) != 0) continue;
        // Only regular files are opened: a FIFO or a device named "x.md" would block or act.
        if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kLargestFile) continue;
        folder.files.emplace_back(join_path(folder.path, name));
    }
    ::closedir(dir);
}

void search_file(FileItem& file, Worker& worker, const WalkOptions& options) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    // One byte past the cap tells a file that grew since it was listed.
    std::size_t capacity = std::size_t(std::min<std::uint64_t>(std::uint64_t(st.st_size), kLargestFile)) + 1;
    char* data = worker.reserve(capacity);
    std::size_t size = 0;
    bool failed = false;
    for (;;) {
        if (size == capacity) {
            if (capacity > kLargestFile) break;
            const std::size_t grown = std::size_t(std::min<std::uint64_t>(capacity * 2, kLargestFile + 1));
            std::unique_ptr<char[]> bigger(new char[grown]);
            std::copy(data, data + size, bigger.get());
            worker.buffer = std::move(bigger);
            worker.capacity = capacity = grown;
            data = worker.buffer.get();
        }
        const ssize_t got = ::read(fd, data + size, capacity - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (got == 0) break;
        size += std::size_t(got);
    }
    ::close(fd);
    if (failed || size > kLargestFile || !utf8::valid(data, size)) return;
    const TextSearch search{worker.matcher, options.required, options.whole_word, std::size_t(options.limit),
                            &options.bounds.cancelled};
    search_text(search, data, size, file.found);
}

/// One walk: a stack of jobs shared by the workers, and the calling thread collecting results
/// in walk order (running a job itself when the one it waits for has not started yet).
class OrderedWalk {
public:
    explicit OrderedWalk(const WalkOptions& options) : options_(options) {}

    SearchResponse run(const std::string& root) {
        auto physical = resolved(root);
        if (!physical) return {};  // nothing there to list
        FolderItem top(root, std::move(*physical));
        Worker own(options_.pattern);
        std::vector<std::thread> threads;
        if (options_.threads > 0) {
            stack_.push_back(Job{&top, nullptr});
            try {
                for (unsigned i = 0; i < options_.threads; ++i) threads.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // Fewer threads than asked (the system is out of them): the collector runs what
                // nobody else takes, so the walk only gets slower.
            }
        }
        collect(top, root, own);
        // Cancelled while its last file was searched: the list may lack what that file held.
        if (options_.bounds.cancelled && options_.bounds.cancelled()) response_.truncated = true;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            stack_.clear();
        }
        work_ready_.notify_all();
        for (auto& thread : threads) thread.join();
        return std::move(response_);
    }

private:
    void run_job(const Job& job, Worker& worker) {
        try {
            if (stopping()) return;  // the item stays empty; nobody collects it
            if (job.folder) {
                list_folder(*job.folder, listed_, options_.bounds);
            } else {
                search_file(*job.file, worker, options_);
            }
        } catch (const std::exception&) {
            // Out of memory for one folder or file: it is skipped like one that cannot be read.
            if (job.folder) {
                job.folder->files.clear();
                job.folder->folders.clear();
            } else {
                job.file->found = {};
            }
        }
    }

    void complete(const Job& job) {
        std::size_t pushed = 0;
        bool awaited = false;
        {
            std::lock_guard lock(mutex_);
            if (job.folder && !finished_ && options_.threads > 0) {
                // Pushed last-first, so the first file is taken first: the stack then runs close
                // to the order in which results are collected.
                for (auto it = job.folder->folders.rbegin(); it != job.folder->folders.rend(); ++it) {
                    stack_.push_back(Job{it->get(), nullptr});
                }
                for (auto it = job.folder->files.rbegin(); it != job.folder->files.rend(); ++it) {
                    stack_.push_back(Job{nullptr, &*it});
                }
                pushed = job.folder->folders.size() + job.folder->files.size();
            }
            job.state() = State::Done;
            awaited = awaited_ == &job.state();
        }
        if (pushed > 1) {
            work_ready_.notify_all();
        } else if (pushed == 1) {
            work_ready_.notify_one();
        }
        if (awaited) item_done_.notify_one();
    }

    void work() {
        Worker worker(options_.pattern);
        std::unique_lock lock(mutex_);
        for (;;) {
            work_ready_.wait(lock, [this] { return finished_ || !stack_.empty(); });
            if (finished_) return;
            const Job job = stack_.back();
            stack_.pop_back();
            if (job.state() != State::Queued) continue;  // the collector took it
            job.state() = State::Running;
            lock.unlock();
            run_job(job, worker);
            complete(job);
            lock.lock();
        }
    }

    /// Waits until the job is done, running it here when no worker has started it.
    void await(const Job& job, Worker& own) {
        std::unique_lock lock(mutex_);
        if (job.state() == State::Queued) {
            job.state() = State::Running;
            lock.unlock();
            run_job(job, own);
            complete(job);
            return;
        }
        awaited_ = &job.state();
        item_done_.wait(lock, [&] { return job.state() == State::Done; });
        awaited_ = nullptr;
    }

    bool stopping() const {
        if (stop_.load(std::memory_order_relaxed)) return true;
        return options_.bounds.cancelled && options_.bounds.cancelled();
    }

    /// Ends the walk early: the limit is reached, or nobody waits for the answer any more.
    bool stop_here() {
        response_.truncated = true;
        stop_.store(true, std::memory_order_relaxed);
        return false;
    }

    /// Collects one folder's results in walk order, its entries named below `shown` (the path the
    /// walk reached it by); false once the walk stops.
    bool collect(FolderItem& folder, const std::string& shown, Worker& own) {
        if (stopping()) return stop_here();
        await(Job{&folder, nullptr}, own);
        if (folder.identified && !entered_.emplace(folder.dev, folder.ino).second) return true;
        FolderItem& listing = folder.same_as ? *folder.same_as : folder;
        if (&listing != &folder) await(Job{&listing, nullptr}, own);
        // The entries' own paths run below the item that listed them.
        const std::size_t prefix = join_path(listing.path, "").size();
        auto shown_path = [&](const std::string& path) {
            return &listing == &folder && shown == folder.path ? path : join_path(shown, std::string_view(path).substr(prefix));
        };
        for (FileItem& file : listing.files) {
            if (stopping()) return stop_here();
            await(Job{nullptr, &file}, own);
            ++response_.scanned_files;
            if (file.found.cut_short) response_.incomplete = true;
            const std::string path = file.found.hits.empty() ? std::string() : shown_path(file.path);
            for (const FileHits::Hit& hit : file.found.hits) {
                response_.matches.push_back(
                    SearchMatch{path, hit.line, hit.start, std::string(file.found.text(hit)), hit.start, hit.end});
                if (response_.matches.size() >= options_.limit) return stop_here();
            }
            file.found = {};
            file.path = {};
        }
        for (auto& child : listing.folders) {
            if (!collect(*child, shown_path(child->path), own)) return false;
        }
        return true;
    }

    const WalkOptions& options_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable item_done_;
    std::vector<Job> stack_;
    const State* awaited_ = nullptr;  // what the collector waits for
    bool finished_ = false;
    std::atomic<bool> stop_{false};
    ListedFolders listed_;
    std::set<std::pair<dev_t, ino_t>> entered_;  // the collector's own: folders answered so far
    SearchResponse response_;
};

}  // namespace

bool enters_folder(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    return std::find(kSkippedFolders.begin(), kSkippedFolders.end(), name) == kSkippedFolders.end();
}

bool searched_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    const std::string_view ext = name.substr(dot + 1);
    if (ext.size() > 8) return false;  // longer than every listed extension
    char lower[8];
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        lower[i] = c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
    }
    const std::string_view key(lower, ext.size());
    return std::find(kExtensions.begin(), kExtensions.end(), key) != kExtensions.end();
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

SearchResponse walk_and_search(const std::string& root, const WalkOptions& options) {
    return OrderedWalk(options).run(root);
}

}  // namespace search
