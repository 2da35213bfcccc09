#include "Parsers/LogIdentity.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/Sha256.hpp"
#include "Parsers/LogFormat.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

constexpr const char* kSizeKey = "size";
// Where the log was opened from: two logs of one name from two folders
// share a per-log file's place, and telling them apart from a log replaced
// in its own folder needs the folder.
constexpr const char* kPathKey = "path";
constexpr const char* kPrefixDigestKey = "prefixDigest";
// The record written before logs were compared by their bytes: the digest
// of a .TLM log's first 36 bytes, else of its first line (of at most 4 KiB).
constexpr const char* kHeaderDigestKey = "headerDigest";
constexpr std::size_t kTLMHeaderBlock = 36;
constexpr std::size_t kLongestFirstLine = 4096;

struct LogDigests {
    std::uint64_t size = 0;
    std::string whole;
    // Of each asked length the log has that many bytes of.
    std::map<std::uint64_t, std::string> prefixes;
    std::string firstBytes;  // up to kLongestFirstLine
};

// One pass over the log: the digest of all of it and of its first bytes of
// each of `prefixLengths`.
LogDigests digestLog(const std::string& logPath, const std::set<std::uint64_t>& prefixLengths) {
    LogDigests digests;
    ReadFileHandle file = openRegularFile(logPath, UINT64_MAX, &digests.size);
    Sha256 hash;
    std::vector<char> block(1 << 20);
    std::uint64_t done = 0;
    auto nextPrefix = prefixLengths.begin();
    const auto notePrefix = [&] {
        while (nextPrefix != prefixLengths.end() && *nextPrefix <= done) {
            if (*nextPrefix == done) digests.prefixes[done] = hash.hexDigest();
            ++nextPrefix;
        }
    };
    notePrefix();
    while (done < digests.size) {
        std::uint64_t wanted = std::min<std::uint64_t>(block.size(), digests.size - done);
        if (nextPrefix != prefixLengths.end()) wanted = std::min(wanted, *nextPrefix - done);
        const std::size_t got = std::fread(block.data(), 1, static_cast<std::size_t>(wanted), file.get());
        if (got == 0) {
            if (std::ferror(file.get())) throw FileSystemError("Cannot read " + logPath);
            break;  // shorter than it was: digest what is there
        }
        if (digests.firstBytes.size() < kLongestFirstLine) {
            digests.firstBytes.append(block.data(), std::min(got, kLongestFirstLine - digests.firstBytes.size()));
        }
        hash.update(block.data(), got);
        done += got;
        notePrefix();
    }
    digests.size = done;
    digests.whole = hash.hexDigest();
    return digests;
}

std::string absoluteLogPath(const std::string& logPath) {
    std::error_code error;
    const fs::path absolute = fs::absolute(logPath, error);
    return (error ? fs::path(logPath) : absolute).lexically_normal().string();
}

// Members in the order the file writer sorts them, so that a record read
// back compares equal to one made now.
OrderedJson recordOf(const LogDigests& digests, const std::string& logPath) {
    OrderedJson record = OrderedJson::object();
    record[kPathKey] = absoluteLogPath(logPath);
    record[kPrefixDigestKey] = digests.whole;
    record[kSizeKey] = digests.size;
    return record;
}

std::optional<std::uint64_t> recordedSize(const OrderedJson& recorded) {
    const auto size = recorded.find(kSizeKey);
    if (size == recorded.end() || !size->is_number_integer() || size->get<std::int64_t>() < 0) return std::nullopt;
    return size->get<std::uint64_t>();
}

std::optional<std::string> textMember(const OrderedJson& recorded, const char* key) {
    const auto member = recorded.find(key);
    if (member == recorded.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

std::string headerDigest(const std::string& logPath, std::string firstBytes) {
    const std::string extension = fs::path(logPath).extension().string();
    if (logFormatForExtension(extension) == LogFormat::tlm) {
        firstBytes.resize(std::min(firstBytes.size(), kTLMHeaderBlock));
    } else if (const std::size_t lineEnd = firstBytes.find('\n'); lineEnd != std::string::npos) {
        firstBytes.resize(lineEnd);
    }
    return Sha256::hexDigestOf(firstBytes);
}

LogIdentity grownOrSame(std::uint64_t recorded, std::uint64_t now) {
    return now == recorded ? LogIdentity::same : LogIdentity::grown;
}

// The prefix length a record asks to be digested: its size, when it
// records the digest of that many bytes.
std::optional<std::uint64_t> prefixLengthOf(const OrderedJson* recorded) {
    const std::optional<std::uint64_t> size =
        recorded && recorded->is_object() ? recordedSize(*recorded) : std::nullopt;
    if (!size || !textMember(*recorded, kPrefixDigestKey)) return std::nullopt;
    return size;
}

// How the log the digests were taken of stands to a record of a log.
LogIdentity identityAgainst(const std::string& logPath, const LogDigests& digests, const OrderedJson* recorded) {
    if (!recorded) return LogIdentity::unrecorded;
    const std::optional<std::uint64_t> size = recorded->is_object() ? recordedSize(*recorded) : std::nullopt;
    if (!size || digests.size < *size) return LogIdentity::another;
    if (const std::optional<std::string> prefix = textMember(*recorded, kPrefixDigestKey)) {
        const auto digest = digests.prefixes.find(*size);
        if (digest != digests.prefixes.end() && digest->second == *prefix) return grownOrSame(*size, digests.size);
    } else if (const std::optional<std::string> header = textMember(*recorded, kHeaderDigestKey)) {
        // The older record saw only the first header block: the same block
        // in a log at least as long is taken as the same log, now recorded
        // by its bytes.
        if (*header == headerDigest(logPath, digests.firstBytes)) return grownOrSame(*size, digests.size);
    }
    return LogIdentity::another;
}

}  // namespace

LogIdentityCheck checkLogIdentity(const std::string& logPath, const OrderedJson* recorded) {
    std::set<std::uint64_t> prefixLengths;
    if (const std::optional<std::uint64_t> length = prefixLengthOf(recorded)) prefixLengths.insert(*length);
    const LogDigests digests = digestLog(logPath, prefixLengths);
    return {identityAgainst(logPath, digests, recorded), recordOf(digests, logPath)};
}

OrderedJson logIdentityRecord(const std::string& logPath) { return recordOf(digestLog(logPath, {}), logPath); }

std::string setAsideLine(const std::string& logPath, const PerLogFileClaim& claim) {
    std::error_code error;
    const bool samePlace = claim.setAsideLogPath &&
                           (*claim.setAsideLogPath == absoluteLogPath(logPath) ||
                            fs::equivalent(*claim.setAsideLogPath, logPath, error));
    if (samePlace) return std::string(kLogChangedLine);
    // A record without a place (written before places were kept) cannot
    // tell; that another log of the name used the folder is true either way.
    return "Another log named " + fs::path(logPath).filename().string() +
           " used this folder: its settings are kept in " + claim.historyCopy.value_or("History");
}

std::string ownSettingsRestoredLine(const std::string& logName, const std::string& restoredFrom) {
    return logName + ": its own settings were restored from " + restoredFrom;
}

std::optional<std::string> findOwnHistoryFile(const std::string& logPath, const std::string& perLogPath) {
    const fs::path perLog(perLogPath);
    const std::string stem = perLog.stem().string() + '_';
    const std::string extension = perLog.extension().string();
    struct Candidate {
        std::string name;
        OrderedJson record;
        fs::file_time_type edited;
    };
    std::vector<Candidate> candidates;
    std::set<std::uint64_t> prefixLengths;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(perLog.parent_path() / "History", error)) {
        // Only the names copyToHistory gives this file: "<stem>_<n><extension>".
        const std::string name = entry.path().filename().string();
        if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) || !name.ends_with(extension)) {
            continue;
        }
        const std::string number = name.substr(stem.size(), name.size() - stem.size() - extension.size());
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        std::error_code stat;
        if (!entry.is_regular_file(stat)) continue;
        const JsonFileContent content = readJsonFile(entry.path().string());
        if (content.state != JsonFileState::object) continue;
        const auto stored = content.root.find(kLogIdentityKey);
        if (stored == content.root.end()) continue;  // whose it is cannot be told
        if (const std::optional<std::uint64_t> length = prefixLengthOf(&*stored)) prefixLengths.insert(*length);
        candidates.push_back({name, *stored, entry.last_write_time(stat)});
    }
    if (candidates.empty()) return std::nullopt;
    // One read of the log answers every candidate.
    const LogDigests digests = digestLog(logPath, prefixLengths);
    const Candidate* newest = nullptr;
    for (const Candidate& candidate : candidates) {
        const LogIdentity identity = identityAgainst(logPath, digests, &candidate.record);
        if (identity != LogIdentity::same && identity != LogIdentity::grown) continue;
        if (!newest || candidate.edited > newest->edited) newest = &candidate;
    }
    if (!newest) return std::nullopt;
    return "History/" + newest->name;
}

PerLogFileClaim claimPerLogFile(const std::string& logPath, const std::string& perLogPath, LogRecord record,
                                AnotherLogsFile another) {
    PerLogFileClaim claim;
    try {
        // The decision and what follows from it are one edit: a verdict
        // stored meanwhile never lands in a file being set aside.
        PerLogFileEditLock lock(perLogPath);
        const JsonFileEditResult recorded = editPerLogFile(perLogPath, [&](JsonFileContent& content) {
            if (content.state != JsonFileState::object) return false;
            const auto stored = content.root.find(kLogIdentityKey);
            LogIdentityCheck check;
            try {
                check = checkLogIdentity(logPath, stored == content.root.end() ? nullptr : &*stored);
            } catch (const FileSystemError&) {
                return false;  // a log that cannot be read is no other log
            }
            claim.identity = check.identity;
            if (check.identity == LogIdentity::another && stored != content.root.end() && stored->is_object()) {
                if (const std::optional<std::string> place = textMember(*stored, kPathKey)) claim.setAsideLogPath = place;
            }
            if (check.identity == LogIdentity::another || record == LogRecord::keep) return false;
            if (stored != content.root.end() && *stored == check.record) return false;
            content.root[kLogIdentityKey] = std::move(check.record);
            return true;
        });
        if (recorded.failed()) claim.problem = recorded.error;
        if (claim.identity != LogIdentity::another || another == AnotherLogsFile::leave) return claim;
        // Looked for before the other log's file joins History, which then
        // holds nothing of this log's that it did not hold before.
        std::optional<std::string> own;
        try {
            own = findOwnHistoryFile(logPath, perLogPath);
        } catch (const FileSystemError&) {
            // A log that cannot be read now starts afresh, as before.
        }
        claim.historyCopy = AtomicFileWriter::copyToHistory(perLogPath);
        fs::remove(perLogPath);
        if (!own) return claim;
        // Moved, not copied: History keeps no second copy to be taken for
        // this log's file later, and the name is free under the lock. A
        // move that fails leaves it in History, and the log starts afresh.
        try {
            AtomicFileWriter::moveFile((fs::path(perLogPath).parent_path() / *own).string(), perLogPath);
        } catch (const FileSystemError&) {
            return claim;
        }
        claim.restoredFrom = own;
        // A log that grew since is recorded as it is now; a record not
        // written here is by the next opening that updates.
        if (record == LogRecord::update) {
            editPerLogFile(perLogPath, [&](JsonFileContent& content) {
                if (content.state != JsonFileState::object) return false;
                OrderedJson now = logIdentityRecord(logPath);
                const auto stored = content.root.find(kLogIdentityKey);
                if (stored != content.root.end() && *stored == now) return false;
                content.root[kLogIdentityKey] = std::move(now);
                return true;
            });
        }
    } catch (const std::exception& error) {
        claim.problem = error.what();
    }
    return claim;
}

}  // namespace veltrana
