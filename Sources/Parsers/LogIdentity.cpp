#include "Parsers/LogIdentity.hpp"

#include <algorithm>
#include <filesystem>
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
constexpr const char* kPrefixDigestKey = "prefixDigest";
// The record written before logs were compared by their bytes: the digest
// of a .TLM log's first 36 bytes, else of its first line (of at most 4 KiB).
constexpr const char* kHeaderDigestKey = "headerDigest";
constexpr std::size_t kTLMHeaderBlock = 36;
constexpr std::size_t kLongestFirstLine = 4096;

struct LogDigests {
    std::uint64_t size = 0;
    std::string whole;
    std::optional<std::string> prefix;  // of the asked length, when the log has that many bytes
    std::string firstBytes;             // up to kLongestFirstLine
};

// One pass over the log: the digest of all of it and of its first
// `prefixLength` bytes.
LogDigests digestLog(const std::string& logPath, std::optional<std::uint64_t> prefixLength) {
    LogDigests digests;
    ReadFileHandle file = openRegularFile(logPath, UINT64_MAX, &digests.size);
    Sha256 hash;
    std::vector<char> block(1 << 20);
    std::uint64_t done = 0;
    const auto notePrefix = [&] {
        if (prefixLength && !digests.prefix && done == *prefixLength) digests.prefix = hash.hexDigest();
    };
    notePrefix();
    while (done < digests.size) {
        std::uint64_t wanted = std::min<std::uint64_t>(block.size(), digests.size - done);
        if (prefixLength && done < *prefixLength) wanted = std::min(wanted, *prefixLength - done);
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

OrderedJson recordOf(const LogDigests& digests) {
    OrderedJson record = OrderedJson::object();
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

}  // namespace

LogIdentityCheck checkLogIdentity(const std::string& logPath, const OrderedJson* recorded) {
    const std::optional<std::uint64_t> size =
        recorded && recorded->is_object() ? recordedSize(*recorded) : std::nullopt;
    const std::optional<std::string> prefix = size ? textMember(*recorded, kPrefixDigestKey) : std::nullopt;
    const LogDigests digests = digestLog(logPath, prefix ? size : std::nullopt);
    LogIdentityCheck check{LogIdentity::another, recordOf(digests)};
    if (!recorded) {
        check.identity = LogIdentity::unrecorded;
    } else if (!size || digests.size < *size) {
        check.identity = LogIdentity::another;
    } else if (prefix) {
        if (digests.prefix == prefix) check.identity = grownOrSame(*size, digests.size);
    } else if (const std::optional<std::string> header = textMember(*recorded, kHeaderDigestKey)) {
        // The older record saw only the first header block: the same block
        // in a log at least as long is taken as the same log, now recorded
        // by its bytes.
        if (*header == headerDigest(logPath, digests.firstBytes)) check.identity = grownOrSame(*size, digests.size);
    }
    return check;
}

OrderedJson logIdentityRecord(const std::string& logPath) { return recordOf(digestLog(logPath, std::nullopt)); }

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
            if (check.identity == LogIdentity::another || record == LogRecord::keep) return false;
            if (stored != content.root.end() && *stored == check.record) return false;
            content.root[kLogIdentityKey] = std::move(check.record);
            return true;
        });
        if (recorded.failed()) claim.problem = recorded.error;
        if (claim.identity != LogIdentity::another || another == AnotherLogsFile::leave) return claim;
        claim.historyCopy = AtomicFileWriter::copyToHistory(perLogPath);
        fs::remove(perLogPath);
    } catch (const std::exception& error) {
        claim.problem = error.what();
    }
    return claim;
}

}  // namespace veltrana
