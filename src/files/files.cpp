#include "files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>

#include "tables/cp437.h"
#include "tables/text.h"

namespace qelt {

namespace {

bool isRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder == ".") return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The file a path finally names: a symbolic link is followed (a relative target counts from
// the link's folder), so that replacing the file rewrites the file the link points to instead
// of putting a plain file in the link's place.
std::string followLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) break;
        std::string next(target.data(), static_cast<std::size_t>(n));
        path = next.front() == '/' ? next : joinPath(folderOf(path), next);
    }
    return path;
}

// The hidden names of the files being written beside `path`: "." + the name (cut to 200
// bytes, so that it fits where the name fits) + ".qelt-" + six letters or digits.
std::string hiddenPrefix(const std::string& path) { return "." + baseName(path).substr(0, 200) + ".qelt-"; }
constexpr std::size_t HIDDEN_LETTERS = 6;

bool isHiddenNameOf(const std::string& prefix, const char* name) {
    const std::size_t length = std::strlen(name);
    if (length != prefix.size() + HIDDEN_LETTERS || std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return false;
    return std::all_of(name + prefix.size(), name + length,
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// A file being written holds a lock for as long as it is being written; one named so that
// nobody holds its lock was left by a writer that was killed between naming its file and
// renaming it into place (or while writing it, where it had a name from the start). Such a
// leftover is a copy of nobody's: it is removed. The lock is taken without waiting, so a save
// of the same file going on in another process keeps its file.
void removeLeftovers(const std::string& path) {
    const std::string folder = folderOf(path);
    const std::string prefix = hiddenPrefix(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        if (!isHiddenNameOf(prefix, entry->d_name)) continue;
        const std::string name = joinPath(folder, entry->d_name);
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st{};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(name.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// A file being written before it takes its place. Where the file system offers it the file
// has no name at all until it is complete (O_TMPFILE), so that a process killed meanwhile
// leaves nothing behind; elsewhere it is a hidden file beside the target (.NAME.qelt-XXXXXX),
// removed again when anything fails. It is locked from the start to the end (see
// removeLeftovers).
class PendingFile {
public:
    explicit PendingFile(const std::string& path) : path_(path) {}
    ~PendingFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty()) ::unlink(name_.c_str());
        if (lock_ >= 0) ::close(lock_);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }

    bool open() {
        // The unnamed file is named at the end through /proc/self/fd; without /proc it is
        // not used at all.
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_ = ::open(folderOf(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd_ >= 0) return lock();
        }
        return openNamed() && lock();
    }

    // Closes the file and gives it the target's name: a complete file, or nothing, stands
    // there afterwards. `replacing` says whether a file of that name exists; `exchange`,
    // that it is a plain file which may be swapped out rather than renamed over.
    bool moveInto(const std::string& target, bool replacing, bool exchange) {
        if (name_.empty()) {
            // A new name is made in one step; an existing one cannot be (a link never
            // replaces a name), so the file is named beside it and renamed over it. Only the
            // moment between the two leaves a name behind when the process is killed.
            if (!replacing && linkUnnamed(target)) {
                if (close()) return true;
                ::unlink(target.c_str());  // made just now, by this link
                return false;
            }
            if (!replacing && error_ != EEXIST) return false;
            if (!nameUnnamed()) return false;
        }
        if (!close()) return false;
        if (exchange && swapInto(target)) return true;
        if (::rename(name_.c_str(), target.c_str()) != 0) return fail();
        name_.clear();
        return true;
    }

private:
    // The lock stays with a second descriptor of the same open file, so that closing the
    // file to learn whether its writing failed does not let it go before the rename.
    bool lock() {
        lock_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0) return fail();
        return true;
    }

    // Renaming over an existing name makes ext4 write the new file's data out at once (it
    // guards programs that never sync that way), which costs more than writing a report. A
    // file not forced to the disk trades places with the old one in one step instead, and
    // the old one, now under the hidden name, is removed. False, with nothing changed, where
    // the file system cannot exchange names.
    bool swapInto(const std::string& target) {
        if (::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
            return false;
        // Where the old file cannot be removed after all, both go back and it is renamed over.
        if (::unlink(name_.c_str()) != 0 &&
            ::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
            return false;
        name_.clear();
        return true;
    }

    std::string hiddenName(const std::string& letters) const {
        return joinPath(folderOf(path_), hiddenPrefix(path_) + letters);
    }

    bool openNamed() {
        std::string tmpl = hiddenName(std::string(HIDDEN_LETTERS, 'X'));
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) return fail();
        name_ = name.data();
        return true;
    }

    // Links the unnamed file at `name`; fails with EEXIST when the name is taken.
    bool linkUnnamed(const std::string& name) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 || fail();
    }

    // Gives the unnamed file a hidden name of its own, one not taken.
    bool nameUnnamed() {
        static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::uint32_t state = static_cast<std::uint32_t>(::getpid()) * 2654435761u ^ static_cast<std::uint32_t>(fd_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string letters;
            for (std::size_t i = 0; i < HIDDEN_LETTERS; ++i) {
                state = state * 1103515245u + 12345u + static_cast<std::uint32_t>(attempt);
                letters += LETTERS[(state >> 16) % (sizeof LETTERS - 1)];
            }
            const std::string name = hiddenName(letters);
            if (linkUnnamed(name)) {
                name_ = name;
                return true;
            }
            if (error_ != EEXIST) return false;
        }
        return false;
    }

    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || fail();
    }

    bool fail() {
        error_ = errno;
        return false;
    }

    std::string path_;
    int fd_ = -1;
    int lock_ = -1;
    std::string name_;  // the hidden name while the file has one
    int error_ = 0;
};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where a file that does not exist yet would be made: its folder and its name, links followed.
bool sameMissingPlace(const std::string& a, const std::string& b) {
    const std::string pa = followLinks(a), pb = followLinks(b);
    struct stat fa{}, fb{};
    return baseName(pa) == baseName(pb) && ::stat(folderOf(pa).c_str(), &fa) == 0 &&
           ::stat(folderOf(pb).c_str(), &fb) == 0 && sameFile(fa, fb);
}

std::string clashMessage(const std::string& output, const InputFile& input) {
    return "cannot write " + output + ": it is " + input.what + " (" + input.path + "); nothing was written";
}

}  // namespace

std::optional<std::string> outputReachesInput(const std::string& output, const std::vector<InputFile>& inputs) {
    struct stat out{};
    const bool outExists = ::stat(output.c_str(), &out) == 0;
    for (const InputFile& input : inputs) {
        struct stat in{};
        const bool inExists = ::stat(input.path.c_str(), &in) == 0;
        if (outExists && inExists ? sameFile(out, in)
                                  : !outExists && !inExists && sameMissingPlace(output, input.path))
            return clashMessage(output, input);
    }
    return std::nullopt;
}

std::optional<std::string> outputReachesInput(int fd, const std::string& outputName,
                                              const std::vector<InputFile>& inputs) {
    struct stat out{};
    if (::fstat(fd, &out) != 0) return std::nullopt;
    for (const InputFile& input : inputs) {
        struct stat in{};
        if (::stat(input.path.c_str(), &in) == 0 && sameFile(out, in)) return clashMessage(outputName, input);
    }
    return std::nullopt;
}

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string withExtension(const std::string& path, std::string_view ext) {
    const std::string base = baseName(path);
    if (base.size() >= 4 && base[base.size() - 4] == '.') return path.substr(0, path.size() - 3) + std::string(ext);
    return path + "." + std::string(ext);
}

std::string diskName(const std::string& path) { return utf8ToCp437(baseName(path)); }

std::string screenName(const std::string& path) { return toUpper(utf8ToCp437(trim(baseName(path)))); }

namespace {

// Whether `name` (of `length` bytes) ends in `ext` in any case of its ASCII letters.
bool hasEnding(const char* name, std::size_t length, std::string_view ext) {
    if (length < ext.size()) return false;
    const char* tail = name + length - ext.size();
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (fold(static_cast<unsigned char>(tail[i])) != fold(static_cast<unsigned char>(ext[i]))) return false;
    return true;
}

bool hasAnyEnding(const char* name, std::size_t length, const std::vector<std::string_view>& extensions) {
    for (std::string_view ext : extensions)
        if (hasEnding(name, length, ext)) return true;
    return false;
}

// Reads `folder` and hands each regular file whose name has one of the endings to `take`
// (name, length); stops when `take` returns false. The folder is read `bufferSize` bytes of
// entries at a time: a caller that stops at the first name needs little, and the file system
// reads no more of a large folder than fills the buffer.
template <typename Take>
void forEachListedFile(const std::string& folder, const std::vector<std::string_view>& extensions,
                       std::size_t bufferSize, Take take) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.get(), bufferSize);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            const std::size_t length = std::strlen(name);
            if ((name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'))) ||
                !hasAnyEnding(name, length, extensions))
                continue;
            if (entry->d_type == DT_REG || ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) &&
                                            isRegularFile(joinPath(folder, name)))) {
                if (!take(name, length)) {
                    ::close(fd);
                    return;
                }
            }
        }
    }
    ::close(fd);
}

// The first eight bytes of a name, the first in the highest byte: comparing two of these
// orders names as comparing their bytes does, as far as those bytes go.
std::uint64_t sortPrefix(std::string_view name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return key;
}

}  // namespace

void FileNames::reserve(std::size_t names, std::size_t bytes) {
    entries_.reserve(names);
    buffer_.reserve(bytes);
}

void FileNames::add(std::string_view name) {
    entries_.push_back({sortPrefix(name), static_cast<std::uint32_t>(buffer_.size()),
                        static_cast<std::uint32_t>(name.size())});
    buffer_.append(name);
}

// By the eight-byte prefixes first, a byte at a time from the last (a counting sort per
// byte, which keeps the order of the pass before; a byte every name has alike is passed
// over), then the names that share a whole prefix by the rest. A folder of tens of
// thousands of snapshots is sorted in a fraction of a millisecond, where comparing names
// costs a millisecond and more.
void FileNames::sort() {
    auto byName = [this](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return name(a) < name(b);
    };
    if (entries_.size() < 256) {
        std::sort(entries_.begin(), entries_.end(), byName);
        return;
    }
    std::vector<std::array<std::uint32_t, 256>> counts(8);
    for (const Entry& e : entries_)
        for (int b = 0; b < 8; ++b) ++counts[static_cast<std::size_t>(b)][e.prefix >> (8 * b) & 0xFF];
    std::vector<Entry> sorted(entries_.size());
    for (int b = 0; b < 8; ++b) {
        std::array<std::uint32_t, 256>& count = counts[static_cast<std::size_t>(b)];
        if (count[entries_.front().prefix >> (8 * b) & 0xFF] == entries_.size()) continue;
        std::uint32_t start = 0;
        for (std::uint32_t& c : count) start += std::exchange(c, start);
        for (const Entry& e : entries_) sorted[count[e.prefix >> (8 * b) & 0xFF]++] = e;
        entries_.swap(sorted);
    }
    for (auto run = entries_.begin(); run != entries_.end();) {
        auto end = std::find_if(run, entries_.end(), [&](const Entry& e) { return e.prefix != run->prefix; });
        if (end - run > 1) std::sort(run, end, byName);
        run = end;
    }
}

std::vector<std::string> FileNames::strings() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (const Entry& e : entries_) out.emplace_back(name(e));
    return out;
}

namespace {

// The last listing, kept while its folder shows it has not changed: a folder's modification
// time changes with every name added, removed or renamed in it, to the time of the change.
// A listing is kept only when that time was at least two seconds old before the folder was
// read (so that no change can share its clock tick), and is used again only while the folder
// still has that time (and the same device, inode and change time: a modification time set
// back by hand changes the change time).
struct ListingCache {
    std::string folder;
    std::vector<std::string> extensions;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{};
    std::shared_ptr<const FileNames> names;
    bool valid = false;
};

ListingCache& listingCache() {
    static ListingCache cache;
    return cache;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// `sizeHint` is the folder's size in bytes: room for as many names as it could hold is set
// aside first (each entry of a folder takes a dozen bytes and more on the disk), so that the
// names go in without being moved as the buffers grow. Untouched room costs no memory.
std::shared_ptr<FileNames> readListing(const std::string& folder, const std::vector<std::string_view>& extensions,
                                       std::size_t sizeHint) {
    auto names = std::make_shared<FileNames>();
    const std::size_t room = std::min<std::size_t>(sizeHint / 12, std::size_t{1} << 20);
    names->reserve(room, room * 16);
    forEachListedFile(folder, extensions, std::size_t{1} << 15, [&](const char* name, std::size_t length) {
        names->add({name, length});
        return true;
    });
    names->sort();
    return names;
}

}  // namespace

std::shared_ptr<const FileNames> listFileNames(const std::string& folder,
                                               const std::vector<std::string_view>& extensions) {
    const std::string path = folder.empty() ? "." : folder;
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return std::make_shared<const FileNames>();
    ListingCache& cache = listingCache();
    const std::vector<std::string> wanted(extensions.begin(), extensions.end());
    // A listing kept for these endings, or for more of them (the picker's, when the compare
    // screen asks for the run's own): the names with the endings asked for.
    auto kept = [&](std::string_view ext) {
        return std::any_of(cache.extensions.begin(), cache.extensions.end(), [&](const std::string& k) {
            return k.size() == ext.size() && hasEnding(k.data(), k.size(), ext);
        });
    };
    if (cache.valid && cache.folder == path && cache.device == before.st_dev && cache.inode == before.st_ino &&
        sameTime(cache.modified, before.st_mtim) && sameTime(cache.changed, before.st_ctim) &&
        std::all_of(extensions.begin(), extensions.end(), kept)) {
        if (cache.extensions.size() == wanted.size()) return cache.names;
        auto names = std::make_shared<FileNames>();
        for (std::size_t i = 0; i < cache.names->size(); ++i) {
            const std::string_view n = (*cache.names)[i];
            if (hasAnyEnding(n.data(), n.size(), extensions)) names->add(n);
        }
        return names;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::shared_ptr<const FileNames> names =
        readListing(path, extensions, before.st_size > 0 ? static_cast<std::size_t>(before.st_size) : 0);
    cache.valid = false;
    if (before.st_mtim.tv_sec + 2 < now.tv_sec)
        cache = {path, wanted, before.st_dev, before.st_ino, before.st_mtim, before.st_ctim, names, true};
    return names;
}

std::vector<std::string> listFilesWithExtensions(const std::string& folder,
                                                 const std::vector<std::string_view>& extensions) {
    return listFileNames(folder, extensions)->strings();
}

bool anyFileWithExtensions(const std::string& folder, const std::vector<std::string_view>& extensions) {
    bool any = false;
    forEachListedFile(folder, extensions, std::size_t{1} << 12, [&](const char*, std::size_t) {
        any = true;
        return false;
    });
    return any;
}

std::vector<std::string> listFilesWithExtension(const std::string& folder, const std::string& extension) {
    return listFilesWithExtensions(folder, {extension});
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> findFileAnyCase(const std::string& path) {
    if (path.empty()) return std::nullopt;
    if (isRegularFile(path)) return path;
    std::string folder = folderOf(path);
    std::string name = baseName(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> matches;
    while (dirent* entry = ::readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) matches.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(matches.begin(), matches.end());
    std::string prefix = path.find('/') == std::string::npos ? "" : path.substr(0, path.find_last_of('/') + 1);
    for (const auto& m : matches) {
        std::string candidate = prefix + m;
        if (isRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

namespace {

// The whole of the open file `fd` (closed here), as readFile gives it.
std::optional<std::vector<std::uint8_t>> readOpened(int fd, std::string* error, std::size_t maxBytes) {
    auto tooLarge = [&] {
        if (error) *error = tooLargeError(maxBytes);
        ::close(fd);
        return std::nullopt;
    };
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return tooLarge();
    // Read straight into the vector, no buffer between: a regular file at once (its size and
    // one byte more, which finds its end), anything else into room grown 64 KB at a time or
    // more. Never more than one byte beyond maxBytes, which tells that the file is too large.
    constexpr std::size_t PIECE = 65536;
    std::vector<std::uint8_t> data;
    data.reserve(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : PIECE);
    for (;;) {
        const std::size_t size = data.size();
        if (size == data.capacity()) data.reserve(std::max(2 * size, size + PIECE));
        std::size_t room = data.capacity() - size;
        if (room > maxBytes - size) room = maxBytes - size + 1;
        data.resize(size + room);
        ssize_t n = ::read(fd, data.data() + size, room);
        data.resize(size + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        if (data.size() > maxBytes) return tooLarge();
    }
    ::close(fd);
    return data;
}

}  // namespace

std::string tooLargeError(std::size_t maxBytes) {
    return "the file is larger than " + std::to_string(maxBytes) + " bytes";
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string* error,
                                                  std::size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    return readOpened(fd, error, maxBytes);
}

std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path, std::string* error,
                                                         std::size_t maxBytes) {
    // Opened without waiting, so that a FIFO with no writer does not hold the open; what it
    // is comes from the file opened, not from its name, which may change meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = errno == ENXIO ? std::string(NOT_A_REGULAR_FILE) : std::strerror(errno);
        return std::nullopt;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = NOT_A_REGULAR_FILE;
        ::close(fd);
        return std::nullopt;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return readOpened(fd, error, maxBytes);
}

std::string writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& data, bool flushToDisk) {
    return writeFileReplacing(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                              flushToDisk);
}

namespace {

// Writes all of `data` to `fd`; 0 or the errno of the failure.
int writeAll(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

// A file rewritten where it stands, for a folder that takes no new file (a writable file in a
// read-only folder): a copy of it is made in the temporary folder first, the new bytes go over
// the old ones, and on any failure, or when the writer is given up, the old bytes are put
// back. The copy is removed at the end; it stays, named in the reason, only when the old bytes
// could not be put back (and when the process is killed while it writes).
class InPlaceFile {
public:
    ~InPlaceFile() {
        if (fd_ < 0) return;
        restore();
        ::close(fd_);
    }

    // "" when the file is open and its copy made; else why not, with nothing changed.
    std::string open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return std::strerror(errno);
        std::string error;
        auto old = readFile("/proc/self/fd/" + std::to_string(fd_), &error);
        if (!old) old = readFile(path, &error);
        if (!old) return giveUp(error);
        original_ = std::move(*old);
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = joinPath(tmp && *tmp ? tmp : "/tmp", "qelt-" + baseName(path).substr(0, 200) + "-XXXXXX");
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        const int copy = ::mkstemp(name.data());
        if (copy < 0) return giveUp(noCopy(std::strerror(errno)));
        copy_ = name.data();
        int err = writeAt(copy, 0, std::string_view(reinterpret_cast<const char*>(original_.data()), original_.size()));
        if (!err && ::fsync(copy) != 0) err = errno;
        if (::close(copy) != 0 && !err) err = errno;
        if (err) {
            ::unlink(copy_.c_str());
            copy_.clear();
            return giveUp(noCopy(std::strerror(err)));
        }
        return "";
    }

    // 0 or the errno of the failure.
    int write(std::string_view bytes) {
        std::size_t done = 0;
        const int err = writeAt(fd_, written_, bytes, &done);
        written_ += done;
        reached_ = std::max(reached_, written_);
        return err;
    }

    // "" when the file holds exactly what was written. It is always flushed to the disk: the
    // copy is removed only once the new bytes are known to be there.
    std::string finish() {
        if (written_ < original_.size() && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0)
            return failed(std::strerror(errno));
        if (::fsync(fd_) != 0) return failed(std::strerror(errno));
        ::close(std::exchange(fd_, -1));
        ::unlink(copy_.c_str());
        return "";
    }

    // The reason of a failure after the old bytes are back; they stay in the copy if not.
    std::string failed(std::string reason) {
        if (restore()) return reason;
        return reason + "; the file as it was is kept in " + copy_;
    }

private:
    static std::string noCopy(const std::string& why) {
        // Short enough for a message box with the reason after it.
        return "read-only folder, and no copy could be made: " + why;
    }

    std::string giveUp(const std::string& reason) {
        ::close(std::exchange(fd_, -1));
        return reason;
    }

    static int writeAt(int fd, std::size_t offset, std::string_view data, std::size_t* done = nullptr) {
        std::size_t n = 0;
        while (n < data.size()) {
            const ssize_t w = ::pwrite(fd, data.data() + n, data.size() - n, static_cast<off_t>(offset + n));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (done) *done = n;
                return w < 0 ? errno : ENOSPC;
            }
            n += static_cast<std::size_t>(w);
        }
        if (done) *done = n;
        return 0;
    }

    // Puts the old bytes back over those written, and the old length; true when all is back.
    bool restore() {
        const std::size_t over = std::min(reached_, original_.size());
        bool back = writeAt(fd_, 0, std::string_view(reinterpret_cast<const char*>(original_.data()), over)) == 0;
        struct stat st{};
        if (back && (::fstat(fd_, &st) != 0 || static_cast<std::size_t>(st.st_size) != original_.size()))
            back = ::ftruncate(fd_, static_cast<off_t>(original_.size())) == 0;
        back = back && ::fsync(fd_) == 0;
        if (back) ::unlink(copy_.c_str());
        ::close(std::exchange(fd_, -1));
        return back;
    }

    int fd_ = -1;
    std::vector<std::uint8_t> original_;
    std::string copy_;
    std::size_t written_ = 0;  // the bytes written from the start of the file
    std::size_t reached_ = 0;  // the most that ever were
};

struct ReplacingWriter::State {
    bool flushToDisk = true;
    std::string path;                   // where the file goes, links followed
    int inPlace = -1;                   // a device or pipe, written as it stands
    std::unique_ptr<PendingFile> file;  // else the file being written
    std::unique_ptr<InPlaceFile> rewritten;  // or the file rewritten where it stands
    bool replacing = false;
    bool replacingPlainFile = false;
    std::string error;                  // the first failure
};

namespace {

// Whether the file at `path` is one its user lets the program change.
bool writableFile(const struct stat& st, const std::string& path) {
    return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

ReplacingWriter::ReplacingWriter(const std::string& named, bool flushToDisk)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.flushToDisk = flushToDisk;
    // A device or pipe named as the target (/dev/stdout, a FIFO) is written to as it is: a
    // rename would put a plain file in its place. It is looked at through the system's own
    // resolution of links, which also knows the links of /proc/self/fd that lead to a pipe.
    struct stat target{};
    if (::stat(named.c_str(), &target) == 0 && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode))) {
        s.inPlace = ::open(named.c_str(), O_WRONLY | O_CLOEXEC);
        if (s.inPlace < 0) s.error = std::strerror(errno);
        return;
    }
    s.path = followLinks(named);
    removeLeftovers(s.path);
    struct stat st{};
    s.replacing = ::stat(s.path.c_str(), &st) == 0;
    s.replacingPlainFile = s.replacing && S_ISREG(st.st_mode);
    // A file the user has made read-only is not replaced behind their back.
    if (s.replacing && !writableFile(st, s.path)) {
        s.error = std::strerror(EACCES);
        return;
    }
    s.file = std::make_unique<PendingFile>(s.path);
    if (!s.file->open()) {
        const int error = s.file->error();
        s.file.reset();
        s.error = std::strerror(error);
        // A folder that takes no new file: a plain file in it that may be written is rewritten
        // where it stands.
        if ((error == EACCES || error == EPERM) && s.replacingPlainFile) {
            s.rewritten = std::make_unique<InPlaceFile>();
            s.error = s.rewritten->open(s.path);
            if (!s.error.empty()) s.rewritten.reset();
        }
        return;
    }
    if (s.replacing) {
        // Keep the permissions of the file being replaced, and its owner where that is
        // allowed (root saving another user's file): the new file would otherwise belong to
        // whoever saved it. Where it is not, nothing changes.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            int refused = ::fchown(s.file->fd(), st.st_uid, st.st_gid);
            (void)refused;
        }
        ::fchmod(s.file->fd(), st.st_mode & 07777);
    } else {
        // A new file gets the usual 0666 & ~umask.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(s.file->fd(), 0666 & ~mask);
    }
}

ReplacingWriter::~ReplacingWriter() {
    if (state_->inPlace >= 0) ::close(state_->inPlace);
}

void ReplacingWriter::write(std::string_view bytes) {
    State& s = *state_;
    if (!s.error.empty() || bytes.empty()) return;
    int err = 0;
    if (s.rewritten)
        err = s.rewritten->write(bytes);
    else
        err = writeAll(s.inPlace >= 0 ? s.inPlace : s.file->fd(), bytes);
    if (err) s.error = std::strerror(err);
}

std::string ReplacingWriter::finish() {
    State& s = *state_;
    if (s.inPlace >= 0) {
        const int fd = std::exchange(s.inPlace, -1);
        if (::close(fd) != 0 && s.error.empty()) s.error = std::strerror(errno);
        return s.error;
    }
    if (s.rewritten) {
        s.error = s.error.empty() ? s.rewritten->finish() : s.rewritten->failed(s.error);
        s.rewritten.reset();
        return s.error;
    }
    if (!s.error.empty() || !s.file) return s.error;
    if (s.flushToDisk && ::fsync(s.file->fd()) != 0) return s.error = std::strerror(errno);
    if (!s.file->moveInto(s.path, s.replacing, s.replacingPlainFile && !s.flushToDisk)) return s.error = std::strerror(s.file->error());
    s.file.reset();
    return "";
}

FolderLock::FolderLock(const std::string& path, int patienceMilliseconds) {
    fd_ = ::open(folderOf(followLinks(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;  // a folder that cannot be opened cannot be locked either
    for (int waited = 0;; waited += 10) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK) {
            // No locks on this file system.
            ::close(std::exchange(fd_, -1));
            return;
        }
        if (waited >= patienceMilliseconds) break;
        ::usleep(10000);
    }
    ::close(std::exchange(fd_, -1));
    error_ = "another program keeps its folder locked";
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string writeFileReplacing(const std::string& named, std::string_view data, bool flushToDisk) {
    ReplacingWriter file(named, flushToDisk);
    file.write(data);
    return file.finish();
}

}  // namespace qelt
