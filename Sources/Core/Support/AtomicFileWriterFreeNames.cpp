#include "Core/Support/AtomicFileWriterSteps.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

// The writes that take the first free name of a series ("log.gpx",
// "log_2.gpx", ...): each name is claimed by a step that never replaces,
// so two writers that chose one name both keep their file.

namespace veltrana {

namespace file_writing {
namespace {

// Gives the flushed temporary file the first free name `pathFor` gives;
// false when a name is refused for another reason than being taken (the
// temporary is then still there, for the caller to report and remove).
enum class Claim { taken, clash, failed };
Claim claimName(TemporaryFile& temp, const std::string& target) {
    if (::link(temp.path().c_str(), target.c_str()) == 0) return Claim::taken;
    if (errno == EEXIST) return Claim::clash;
    // File systems without hard links: a rename that never replaces.
    if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        temp.release();
        return Claim::taken;
    }
    if (errno == EEXIST) return Claim::clash;
    if (errno != EINVAL && errno != ENOSYS) return Claim::failed;
    // Neither: the last resort is a plain rename of a name free a moment ago.
    if (existsAsEntry(target)) return Claim::clash;
    if (::rename(temp.path().c_str(), target.c_str()) != 0) return Claim::failed;
    temp.release();
    return Claim::taken;
}

// Takes the first name `pathFor` gives for 0, 1, 2, ... that `take` can
// claim: a name taken meanwhile (`take` failing with EEXIST) passes on to
// the next.
std::string takeFirstFreeName(const std::function<std::string(unsigned)>& pathFor,
                              const std::function<void(const std::string&)>& take) {
    for (unsigned n = 0;; ++n) {
        const std::string target = pathFor(n);
        try {
            take(target);
            return target;
        } catch (const FileWriteError& error) {
            if (error.errorNumber() != EEXIST) throw;
        }
    }
}

}  // namespace
}  // namespace file_writing

std::string AtomicFileWriter::createUnderFreeName(const std::function<std::string(unsigned)>& pathFor,
                                                  std::string_view bytes) {
    const std::string first = pathFor(0);
    file_writing::TemporaryFile temp;
    file_writing::prepare(temp, first, bytes);
    for (unsigned n = 0;; ++n) {
        const std::string target = n == 0 ? first : pathFor(n);
        file_writing::checkInjected(FileWriteStage::replace, target, "Cannot create " + target);
        switch (file_writing::claimName(temp, target)) {
            case file_writing::Claim::taken:
                file_writing::syncFolderOrDefer(file_writing::folderOf(target));
                return target;
            case file_writing::Claim::clash: continue;
            case file_writing::Claim::failed:
                file_writing::fail(FileWriteStage::replace, "Cannot create " + target, errno);
        }
    }
}

std::string AtomicFileWriter::moveUnderFreeName(const std::string& source,
                                                const std::function<std::string(unsigned)>& pathFor) {
    return file_writing::takeFirstFreeName(pathFor,
                                           [&source](const std::string& target) { moveFile(source, target); });
}

std::string AtomicFileWriter::copyUnderFreeName(const std::string& source,
                                                const std::function<std::string(unsigned)>& pathFor) {
    return file_writing::takeFirstFreeName(pathFor,
                                           [&source](const std::string& target) { copyFile(source, target); });
}

std::optional<std::string> AtomicFileWriter::writeUnderFreeName(
    const std::function<std::string(unsigned)>& pathFor, const std::function<bool(const std::string& path)>& write) {
    // Named as this writer's temporaries are, so that one a killed run left
    // behind is swept like them.
    const std::string staged = (file_writing::folderOf(pathFor(0)) / file_writing::temporaryName()).string();
    const file_writing::StagedHold hold(staged);
    try {
        if (!write(staged)) {
            ::unlink(staged.c_str());
            return std::nullopt;
        }
        return moveUnderFreeName(staged, pathFor);
    } catch (...) {
        ::unlink(staged.c_str());
        throw;
    }
}

}  // namespace veltrana
