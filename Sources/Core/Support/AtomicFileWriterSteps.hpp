#pragma once

// The steps every write of AtomicFileWriter is made of, shared by the files
// that implement it (the replacing writes, the free names, History, the
// per-thread batches); nothing outside them includes this.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Support/AtomicFileWriter.hpp"

namespace veltrana::file_writing {

// The failure a test asked for at this stage, if any.
std::optional<std::string> injectedFailure(FileWriteStage stage, const std::string& path);
void checkInjected(FileWriteStage stage, const std::string& path, const std::string& what);

std::string platformMessage(int error);
[[noreturn]] void fail(FileWriteStage stage, const std::string& what, int error);
[[noreturn]] void failExisting(FileWriteStage stage, const std::string& what);

std::filesystem::path folderOf(const std::filesystem::path& path);
// True when anything (a dangling link included) is at `path`.
bool existsAsEntry(const std::string& path);

// A fresh name of this writer's temporaries, which a later write in the same
// folder recognises and sweeps once no running process holds it.
std::string temporaryName();

// A temporary name a whole write is staged under (writeUnderFreeName) until
// the file moves to its final name: the write that puts the file there
// hands its hold over to this, which keeps it while it lives, so no sweep
// takes the staged file meanwhile.
class StagedHold {
public:
    explicit StagedHold(std::string path);
    ~StagedHold();
    StagedHold(const StagedHold&) = delete;
    StagedHold& operator=(const StagedHold&) = delete;

    // Called by a write that put its file at `path` while still holding
    // it through `fd`; nothing unless `path` is staged.
    static void handOver(const std::string& path, int fd);

private:
    std::string path_;
};

// Owns the temporary file until it has taken the destination's place. Where
// the file system allows, the file is created without a name (O_TMPFILE) and
// only named once its content is on the disk, so a run killed while writing
// leaves nothing behind. It is held (LeftoverHolds) from its creation until
// it is gone, so that another run's sweep never takes it.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void open(const std::filesystem::path& destination);
    int fd() const { return fd_; }
    // A descriptor of the file that holds it, also after closeChecked.
    int holdDescriptor() const { return holdFd_ >= 0 ? holdFd_ : fd_; }
    const std::string& path() const { return path_; }
    bool anonymous() const { return path_.empty(); }

    // Gives an anonymous file its short temporary name. False when the
    // platform refuses (no /proc, no permission for AT_EMPTY_PATH); the
    // caller then writes the bytes again into a named file.
    bool name();
    // Starts again with a named temporary file (after name() failed);
    // returns the anonymous file's descriptor, which the caller closes.
    int reopenNamed();
    void closeChecked(const std::string& destination);
    // The file now lives under another name; nothing left to clean up.
    void release() { path_.clear(); }

private:
    void openNamed();

    int fd_ = -1;
    int holdFd_ = -1;
    std::string path_;
    std::filesystem::path folder_;
};

void writeAll(int fd, std::string_view bytes, const std::string& destination);

// Copies what remains of `from` into `to`; with `stopAfter` set, the copy
// fails as a full disk would once that many bytes went out. Returns the
// number of bytes copied.
std::uint64_t copyBlocks(int from, int to, const std::string& source, const std::string& destination,
                         std::optional<std::uint64_t> stopAfter, const std::string& stopMessage);

// Produces the content into a temporary file beside `destination` and
// flushes it; the caller decides how it takes its place. `produce` hands
// its bytes to the function it is given, in as many pieces as it likes.
using ByteSink = std::function<void(std::string_view)>;
void prepare(TemporaryFile& temp, const std::string& destination, const std::function<void(const ByteSink&)>& produce);
void prepare(TemporaryFile& temp, const std::string& destination, std::string_view bytes);

// Makes a rename in `folder` durable; a folder that cannot be opened for
// this (some file systems refuse) does not make the write fail.
void syncFolder(const std::filesystem::path& folder);
// The same, or left to the end of this thread's FolderSyncBatch when one is active.
void syncFolderOrDefer(const std::filesystem::path& folder);

// The file at `path` held, where a release in the background is active, so
// that the rename replacing it does not free it; nothing otherwise.
class ReplacedFile {
public:
    explicit ReplacedFile(const std::string& path);
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    // The rename is done: the file held goes to the release in the background.
    void releaseInBackground();

private:
    int fd_ = -1;
};

}  // namespace veltrana::file_writing
