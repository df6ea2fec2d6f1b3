// The file system as the program needs it: names that match an extension in any case, a
// typed name found whatever its case, whole-file reads and replace-by-rename writes.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

// Names (not paths) of the regular files in `folder` ending in `extension` in any case,
// sorted by character codes.
std::vector<std::string> listFilesWithExtension(const std::string& folder, const std::string& extension);
// The same for names ending in any of `extensions`.
std::vector<std::string> listFilesWithExtensions(const std::string& folder,
                                                 const std::vector<std::string_view>& extensions);

// Names of files held in one buffer, in the order they were added or, after sort(), by
// character codes.
class FileNames {
public:
    // Sets aside room for `names` names of `bytes` bytes in all.
    void reserve(std::size_t names, std::size_t bytes);
    void add(std::string_view name);
    void sort();

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::string_view operator[](std::size_t i) const { return name(entries_[i]); }
    std::vector<std::string> strings() const;

private:
    struct Entry {
        std::uint64_t prefix;  // the first eight bytes, the first in the highest byte
        std::uint32_t at, length;
    };
    std::string_view name(const Entry& e) const { return {buffer_.data() + e.at, e.length}; }

    std::string buffer_;
    std::vector<Entry> entries_;
};

// listFilesWithExtensions as one buffer of names. The folder is read once and its names
// sorted by their first eight bytes before the rest, so that a folder of tens of thousands
// of snapshots is listed in a few milliseconds; while the folder stays as it was, the same
// listing is handed out again.
std::shared_ptr<const FileNames> listFileNames(const std::string& folder,
                                               const std::vector<std::string_view>& extensions);
// Whether `folder` holds at least one regular file that listFilesWithExtensions would list
// (it stops at the first).
bool anyFileWithExtensions(const std::string& folder, const std::vector<std::string_view>& extensions);

// The path of an existing file whose name equals the last part of `path` in any case (the
// folder part is kept as it stands). An exact match wins. Empty when none exists.
std::optional<std::string> findFileAnyCase(const std::string& path);

// Whether anything (a file, a folder, a link, ...) has this exact name.
bool exists(const std::string& path);

// The whole file, or nullopt with `error` set (strerror text). A file longer than
// `maxBytes` is not read: nullopt, with an error that says so.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string* error = nullptr,
                                                  std::size_t maxBytes = SIZE_MAX);

// The error readFile gives for a file longer than `maxBytes`.
std::string tooLargeError(std::size_t maxBytes);

// readFile for a file that must be a regular file: a FIFO, a device or a folder is not
// opened for reading (a FIFO would block until something writes into it) and gives
// nullopt with the error "not a regular file". Symbolic links are followed.
std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path, std::string* error = nullptr,
                                                         std::size_t maxBytes = SIZE_MAX);
inline constexpr std::string_view NOT_A_REGULAR_FILE = "not a regular file";

// The longest snapshot or description file the program reads: far more than any of them
// holds (a 128K .SNA is 131,103 bytes), far less than could exhaust memory.
inline constexpr std::size_t MAX_INPUT_FILE = 4u << 20;

// Writes `data` to a new file in the same folder, flushes it and puts it in the place of
// `path`, keeping the permissions and owner of the file it replaces. The new file has no name
// while it is written where the file system allows that (O_TMPFILE), so a process killed
// meanwhile leaves nothing behind; elsewhere it is a hidden temporary file renamed over
// `path`. A symbolic link is followed to the file it names; a device or pipe (/dev/stdout, a
// FIFO) is written to as it stands. On failure nothing at `path` changes, no temporary file
// remains, and the reason is returned; "" on success. Hidden files that a writer of `path`
// killed at work left beside it are removed.
// In a folder that takes no new file, a plain file that may be written is rewritten where it
// stands: a copy of it is made in the temporary folder ($TMPDIR, else /tmp) first, the old
// bytes are put back on failure, and the copy is removed; with no copy made nothing changes.
std::string writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& data,
                               bool flushToDisk = true);
// The same for bytes held in a string. With `flushToDisk` off the data is not forced to the
// disk before the rename (a crash of the machine may then lose it, a failure of the program
// cannot leave it half written): for files that are made again at will, such as the report.
std::string writeFileReplacing(const std::string& path, std::string_view data, bool flushToDisk = true);

// writeFileReplacing in pieces, for output too large to be worth holding whole: the file is
// opened as writeFileReplacing opens it, the pieces go in as they come, and finish() puts
// it in place. A writer destroyed without finish() leaves `path` as it was and nothing
// behind.
class ReplacingWriter {
public:
    explicit ReplacingWriter(const std::string& path, bool flushToDisk = true);
    ~ReplacingWriter();
    ReplacingWriter(const ReplacingWriter&) = delete;
    ReplacingWriter& operator=(const ReplacingWriter&) = delete;

    // Appends the bytes; after a failure the rest is dropped and finish() gives the reason.
    void write(std::string_view bytes);
    // "" when the file stands complete at the path, else the reason of the first failure.
    std::string finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// An advisory lock on the folder that holds the file `path` (links followed), held while the
// object lives. Every process that reads a file, merges into what it read and writes it back
// takes it around the three, so that none writes over what another wrote in between. Held by
// another process, it is waited for at most `patience`; where the file system has no locks
// it counts as held.
class FolderLock {
public:
    explicit FolderLock(const std::string& path, int patienceMilliseconds = 10000);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return error_.empty(); }
    // Why it is not held: another process kept it past the patience.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// A file a command-line tool reads, with what it is to the user ("the snapshot being read").
struct InputFile {
    std::string path;
    std::string what;
};

// Nullopt when writing `output` leaves every file of `inputs` alone. Otherwise the message
// that refuses the write, naming both files: `output` reaches one of them through some name,
// a link or a path (the same device and inode), or names a missing input where it would lie
// (the same folder and name). Every tool checks each of its outputs with this before it
// writes anything.
std::optional<std::string> outputReachesInput(const std::string& output, const std::vector<InputFile>& inputs);
// The same for an output already open, such as standard output sent into a file.
std::optional<std::string> outputReachesInput(int fd, const std::string& outputName,
                                              const std::vector<InputFile>& inputs);

// The file beside `path` with the extension `ext` (letters, no dot): the three letters of an
// extension replaced (GAME.SNA -> GAME.dsc), or "." and `ext` added to a name without a
// three-letter one (game -> game.dsc).
std::string withExtension(const std::string& path, std::string_view ext);

// The file name without its folder.
std::string baseName(const std::string& path);
// The folder part of a path, "." when there is none.
std::string folderOf(const std::string& path);
// The file name without its folder as the screens show it: upper case, in code page 437
// (names on disk are UTF-8, so "jätte.sna" shows as "JäTTE.SNA", not as its raw bytes).
std::string screenName(const std::string& path);
// The file name without its folder as it stands on disk, in code page 437 for the screen:
// the notes that say which files were written name them so ("Saved Game.sna and Game.dsc").
std::string diskName(const std::string& path);

}  // namespace qelt
