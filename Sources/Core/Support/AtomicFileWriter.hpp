#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Core/Support/DomainError.hpp"

namespace veltrana {

// A document produced in pieces: a writer appends to text() and calls
// spill() between pieces; once the text holds a block, it goes to the sink
// (the temporary file of a streamed write) and the text starts empty again,
// so a large export never exists in memory as one string. Without a sink the
// text simply grows into the whole document.
class TextBlocks {
public:
    // Large enough that a write costs little beside the text it carries,
    // small enough that the exports written at once hold little.
    static constexpr std::size_t kBlockSize = 1 << 18;
    // Handed the text held: it writes it out, or takes it whole (to be
    // written elsewhere) and leaves an empty text in its place.
    using Sink = std::function<void(std::string& text)>;

    TextBlocks() = default;
    explicit TextBlocks(Sink sink);

    std::string& text() { return text_; }
    void spill() {
        if (sink_ && text_.size() >= kBlockSize) flush();
    }
    // Hands everything held to the sink (nothing without one).
    void flush();
    // Bytes produced so far, handed on or held.
    std::uint64_t size() const { return handedOn_ + text_.size(); }

private:
    Sink sink_;
    std::string text_;
    std::uint64_t handedOn_ = 0;
};

// The steps of a file replacement, in the order they happen. Used to report
// where a write failed and to let tests make any one of them fail.
enum class FileWriteStage {
    historyFolder,   // creating the History folder beside the file
    historyCopy,     // copying the live file into History
    temporaryFile,   // creating the temporary file beside the destination
    data,            // writing the bytes into the temporary file
    flush,           // flushing the temporary file to the disk
    replace,         // renaming the temporary file over the destination
    folderSync,      // syncing the folder of a replaced file (never fails a write)
    move,            // renaming a moved file within its file system
};

const char* fileWriteStageName(FileWriteStage stage);

// A failed write; what() is the platform's description of the failure,
// prefixed with the operation and the path concerned.
class FileWriteError : public FileSystemError {
public:
    FileWriteError(FileWriteStage stage, const std::string& message, int errorNumber = 0)
        : FileSystemError(message), stage_(stage), errorNumber_(errorNumber) {}
    FileWriteStage stage() const { return stage_; }
    // The platform's error number (errno), so callers can tell a missing
    // permission from other failures; 0 when the failure had none.
    int errorNumber() const { return errorNumber_; }

private:
    FileWriteStage stage_;
    int errorNumber_;
};

// The one way the system writes its files. A file is never written in place:
// the bytes go to a temporary file in the destination's folder, which is
// flushed to the disk and then renamed over the destination, so a reader (or
// a crash) sees either the old content or the new one, never a mixture. On
// any failure the temporary file is removed and the destination is left
// exactly as it was. Temporary names are short (".vt~" and ten random
// characters) whatever the destination. A run holds its temporaries (an
// advisory lock, Core/Support/LeftoverHolds.hpp) until they are renamed or
// gone; the first write of a process into a folder removes those of that
// form a killed run left there, which nobody holds and which have not
// changed for ten minutes (leftover_holds::removeIfUnheld).
class AtomicFileWriter {
public:
    // What becomes of a destination that is a symbolic link. Files the
    // system derives its names from (exports) replace the link itself, so a
    // link planted under such a name never redirects a write. Files users
    // edit and may have linked on purpose (configuration files) are written
    // through: the link's final target is replaced in its own folder, as
    // editors do, and the link stays a link.
    enum class Links { replace, writeThrough };

    // Replaces (or creates) the file at `path` with `bytes`.
    // Throws FileWriteError.
    static void write(const std::string& path, std::string_view bytes, Links links = Links::replace);
    // The same for a document `produce` writes in blocks (see TextBlocks):
    // the blocks go straight into the temporary file, which is flushed and
    // renamed as above once `produce` returns. An exception from `produce`
    // leaves the destination as it was.
    static void write(const std::string& path, const std::function<void(TextBlocks&)>& produce,
                      Links links = Links::replace);

    // The text every JSON file is written as: pretty-printed with two-space
    // indentation and the members of every object sorted by key.
    static std::string jsonText(const nlohmann::ordered_json& document);
    static void writeJson(const std::string& path, const nlohmann::ordered_json& document,
                          Links links = Links::replace);

    // Copies the regular file at `source` to `destination`, which must not
    // exist: in blocks of a megabyte (never the whole file in memory) into a
    // temporary file beside the destination, flushed, its size checked
    // against the source's, then linked under the destination's name, which
    // never replaces a file that appeared meanwhile. On any failure (a full
    // disk included) nothing is left at the destination. Throws
    // FileWriteError.
    static void copyFile(const std::string& source, const std::string& destination);

    // Moves the file at `source` to `destination`, which must not exist.
    // Within one file system a rename; across file systems copyFile and then
    // the removal of the source, so a failed copy leaves the source as it
    // was and nothing at the destination, and a source that cannot be
    // removed takes its copy back. Throws FileWriteError.
    static void moveFile(const std::string& source, const std::string& destination);

    // Writes `bytes` as a new file under the first name `pathFor` gives for
    // 0, 1, 2, ... that no entry holds at the moment it is taken: the bytes
    // are flushed in a temporary file beside them, which is then linked
    // (or, without hard links, renamed without replacing) under each name
    // in turn, so two writers that chose the same name never replace each
    // other's file. All names must be in one folder. Returns the path taken.
    // Throws FileWriteError.
    static std::string createUnderFreeName(const std::function<std::string(unsigned)>& pathFor,
                                           std::string_view bytes);

    // Moves the file at `source` (as moveFile does) to the first name
    // `pathFor` gives for 0, 1, 2, ... that no entry holds at the moment it
    // is taken: each name is claimed by a rename (or a copy's link) that
    // never replaces, so two movers that chose the same name both keep
    // their file. Returns the path taken. Throws FileWriteError.
    static std::string moveUnderFreeName(const std::string& source,
                                         const std::function<std::string(unsigned)>& pathFor);

    // Writes a new file through `write`, which writes a whole file at the
    // path it is given (through this writer) and says whether it wrote one,
    // then moves it (as moveUnderFreeName does) to the first name `pathFor`
    // gives for 0, 1, 2, ... that no entry holds at the moment it is taken:
    // a name chosen before the write and taken meanwhile by another writer
    // passes on to the next. The file is written under a temporary name in
    // the folder of the first name. Returns the path taken; nothing when
    // `write` wrote nothing. Throws FileWriteError, or what `write` throws;
    // nothing is left behind then.
    static std::optional<std::string> writeUnderFreeName(const std::function<std::string(unsigned)>& pathFor,
                                                         const std::function<bool(const std::string& path)>& write);

    // Copies the file at `source` (as copyFile does) to the first name
    // `pathFor` gives for 0, 1, 2, ... that no entry holds at the moment it
    // is taken. Returns the path taken. Throws FileWriteError.
    static std::string copyUnderFreeName(const std::string& source,
                                         const std::function<std::string(unsigned)>& pathFor);

    // Replaces (or creates) the file at `path` with `bytes`, keeping the
    // version it replaces in "History" beside it under the name
    // copyToHistory(path, tag) would give. The new file is swapped in with
    // the old in one step and the old one then kept, so whatever the file
    // held at that moment (another writer's version saved an instant
    // before included) ends in History: two writers saving over one file
    // both keep their bytes. Returns the History copy's name, or nothing
    // when there was no file. Throws FileWriteError.
    static std::optional<std::string> replaceKeepingPrevious(const std::string& path, std::string_view bytes,
                                                             const std::string& tag);

    // The file a chain of symbolic links at `path` ends at (`path` itself
    // when it is no link); a dangling link gives the missing target.
    static std::string linkTarget(const std::string& path);

    // Copies the file at `path` into the folder "History" beside it, as
    // "<base name>_<n>.<extension>" with the lowest n from 1 not yet taken
    // (creating the folder when needed). Returns the copy's name relative to
    // the file's folder ("History/log_2.json"), or nothing when there is no
    // file at `path`. Throws FileWriteError (stage historyFolder or
    // historyCopy); the live file is never touched.
    static std::optional<std::string> copyToHistory(const std::string& path);
    // The same with the copy named "<base name>_<tag>.<extension>" (a time
    // stamp, say); when that name is taken, "<base name>_<tag>_<n>.<extension>"
    // with the lowest n from 2 not yet taken, so a copy never replaces another.
    static std::optional<std::string> copyToHistory(const std::string& path, const std::string& tag);

    // The History copy's name for a file, without looking at the disk:
    // "<base name>_<n>.<extension>" (no full stop when the file has no
    // extension).
    static std::string historyName(const std::string& fileName, unsigned n);

    // While one lives, the writes of this thread sync each folder they
    // wrote into once, when it ends, instead of after every file: a run
    // exporting many files into one folder waits for the disk once per file
    // and once per folder. Every file is still flushed before it takes its
    // name, so none is ever seen half-written. A batch begun while another
    // is active joins the outer one.
    class FolderSyncBatch {
    public:
        FolderSyncBatch();
        ~FolderSyncBatch();
        FolderSyncBatch(const FolderSyncBatch&) = delete;
        FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;

        struct Folders;
        // The batch active on this thread; null when none is.
        static Folders* active();
        // While one lives, the writes of this thread join `batch` (taken
        // with active() on the thread it belongs to), as a writer's helper
        // thread writing a file on that thread's behalf does; without a
        // batch nothing changes. The batch must outlive it.
        class Joining {
        public:
            explicit Joining(Folders* batch);
            ~Joining();
            Joining(const Joining&) = delete;
            Joining& operator=(const Joining&) = delete;

        private:
            Folders* previous_;
        };

    private:
        bool outermost_;
    };

    // While one lives, a file a write replaces is let go of on a thread of
    // its own rather than by the rename that replaces it: freeing a large
    // file's blocks takes the file system milliseconds (some 10 ms for 25 MB
    // on ext4), which the writer would otherwise wait for before going on.
    // The replaced file, no longer under any name, is held until then. Its
    // end waits for every release begun, as does the end of a run that
    // holds one. One begun while another is active joins the outer one.
    class ReleaseInBackground {
    public:
        ReleaseInBackground();
        ~ReleaseInBackground();
        ReleaseInBackground(const ReleaseInBackground&) = delete;
        ReleaseInBackground& operator=(const ReleaseInBackground&) = delete;

        struct Releases;

    private:
        bool outermost_;
    };

    // Test support: while a FailureInjection lives, every write asks it
    // before each stage; a text returned makes that stage fail with that
    // text as the platform's description (the data stage then fails after
    // half of the bytes were written). A failure injected at the move stage
    // acts as a rename refused across file systems: the move then copies.
    // Only one may be active at a time.
    using FailurePredicate = std::function<std::optional<std::string>(FileWriteStage, const std::string& path)>;
    class FailureInjection {
    public:
        explicit FailureInjection(FailurePredicate predicate);
        ~FailureInjection();
        FailureInjection(const FailureInjection&) = delete;
        FailureInjection& operator=(const FailureInjection&) = delete;
    };
};

}  // namespace veltrana
