#include "Core/Support/AtomicFileWriterSteps.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

// The History folder beside a file: copies of a file kept there, and the
// replacement that keeps the version it replaces.

namespace fs = std::filesystem;

namespace veltrana {

namespace file_writing {
namespace {

std::string readWhole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail(FileWriteStage::historyCopy, "Cannot read " + path, errno);
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    bool bad = std::ferror(f) != 0;
    int error = errno;
    std::fclose(f);
    if (bad) fail(FileWriteStage::historyCopy, "Cannot read " + path, error);
    return bytes;
}

using HistoryNameFor = std::function<std::string(const std::string&, unsigned)>;

// The folder "History" beside `path`, made when missing.
fs::path historyFolderOf(const std::string& path) {
    const fs::path history = folderOf(fs::path(path)) / "History";
    checkInjected(FileWriteStage::historyFolder, path, "Cannot create " + history.string());
    std::error_code ec;
    fs::create_directories(history, ec);
    if (ec || !fs::is_directory(history)) {
        std::string reason = ec ? ec.message() : platformMessage(ENOTDIR);
        throw FileWriteError(FileWriteStage::historyFolder, "Cannot create " + history.string() + ": " + reason);
    }
    return history;
}

// Gives the flushed temporary file the first name `nameFor` gives for 1, 2,
// 3, ... that is free in `history` (a link never replaces: a number another
// writer took meanwhile is passed over). Returns the name relative to the
// live file's folder ("History/log_2.json").
std::string keepInHistory(TemporaryFile& temp, const fs::path& history, const std::string& fileName,
                          const HistoryNameFor& nameFor, const std::string& what) {
    std::error_code ec;
    for (unsigned n = 1;; ++n) {
        const std::string name = nameFor(fileName, n);
        const fs::path target = history / name;
        if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) continue;
        if (::link(temp.path().c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) continue;
            // File systems without hard links: a plain rename, the name was
            // free a moment ago.
            if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) continue;
            if (::rename(temp.path().c_str(), target.c_str()) != 0) {
                fail(FileWriteStage::historyCopy, what + " to " + target.string(), errno);
            }
            temp.release();
        }
        syncFolder(history);
        return (fs::path("History") / name).string();
    }
}

// Copies the live file into History under the first free name `nameFor`
// gives for 1, 2, 3, ...
std::optional<std::string> copyIntoHistory(const std::string& path, const HistoryNameFor& nameFor) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    const fs::path history = historyFolderOf(path);
    const std::string fileName = fs::path(path).filename().string();
    checkInjected(FileWriteStage::historyCopy, path, "Cannot copy " + path + " into " + history.string());
    const std::string bytes = readWhole(path);

    TemporaryFile temp;
    try {
        prepare(temp, (history / fileName).string(), bytes);
    } catch (const FileWriteError& error) {
        throw FileWriteError(FileWriteStage::historyCopy, error.what());
    }
    return keepInHistory(temp, history, fileName, nameFor, "Cannot copy " + path);
}

HistoryNameFor taggedHistoryName(const std::string& tag) {
    return [tag](const std::string& fileName, unsigned n) {
        fs::path name(fileName);
        std::string stem = name.stem().string() + "_" + tag;
        if (n > 1) {
            stem += '_';
            stem += std::to_string(n);
        }
        return stem + name.extension().string();
    };
}

}  // namespace
}  // namespace file_writing

std::string AtomicFileWriter::historyName(const std::string& fileName, unsigned n) {
    fs::path name(fileName);
    std::string extension = name.extension().string();  // with its full stop, or empty
    return name.stem().string() + "_" + std::to_string(n) + extension;
}

std::optional<std::string> AtomicFileWriter::replaceKeepingPrevious(const std::string& path, std::string_view bytes,
                                                                    const std::string& tag) {
    const fs::path history = file_writing::historyFolderOf(path);
    const std::string fileName = fs::path(path).filename().string();
    file_writing::TemporaryFile temp;
    file_writing::prepare(temp, path, bytes);
    if (temp.anonymous() && !temp.name()) {
        // Without a name to swap through, the older way: a copy, then the write.
        std::optional<std::string> kept = file_writing::copyIntoHistory(path, file_writing::taggedHistoryName(tag));
        write(path, bytes);
        return kept;
    }
    const std::string what = "Cannot replace " + path;
    for (;;) {
        file_writing::checkInjected(FileWriteStage::replace, path, what);
        // The swap hands whatever the file holds at this very moment (another
        // writer's version included) to the temporary name, to be kept.
        if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) break;
        if (errno == ENOENT) {
            // Nothing to keep: the name is taken without replacing, or the
            // swap is tried again with the file that appeared meanwhile.
            if (::link(temp.path().c_str(), path.c_str()) == 0) {
                file_writing::syncFolderOrDefer(file_writing::folderOf(path));
                return std::nullopt;
            }
            if (errno == EEXIST) continue;
            file_writing::fail(FileWriteStage::replace, what, errno);
        }
        if (errno != EINVAL && errno != ENOSYS) file_writing::fail(FileWriteStage::replace, what, errno);
        std::optional<std::string> kept = file_writing::copyIntoHistory(path, file_writing::taggedHistoryName(tag));
        write(path, bytes);
        return kept;
    }
    file_writing::syncFolderOrDefer(file_writing::folderOf(path));
    try {
        return file_writing::keepInHistory(temp, history, fileName, file_writing::taggedHistoryName(tag),
                                           "Cannot keep the previous " + path);
    } catch (...) {
        // The previous version goes back rather than being lost.
        ::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
        throw;
    }
}

std::optional<std::string> AtomicFileWriter::copyToHistory(const std::string& path) {
    return file_writing::copyIntoHistory(
        path, [](const std::string& fileName, unsigned n) { return historyName(fileName, n); });
}

std::optional<std::string> AtomicFileWriter::copyToHistory(const std::string& path, const std::string& tag) {
    return file_writing::copyIntoHistory(path, file_writing::taggedHistoryName(tag));
}

}  // namespace veltrana
