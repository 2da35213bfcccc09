#include "Parsers/TLM/TLMParser.hpp"

#include "Core/Support/FileReading.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "Core/Support/DomainError.hpp"
#include "Core/Support/Format.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

bool isDigits(const std::string& s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return !s.empty();
}

bool headerMarkAt(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFF && bytes[2] == 0xFF && bytes[3] == 0xFF;
}

}  // namespace

// Reads an opened log front to back in blocks, handing out the bytes at a
// position, so that the log is never held whole: its records already take
// twice its size. Moving backwards only costs a read.
class LogFileWindow {
public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

    explicit LogFileWindow(std::FILE* file) : file_(file) {}

    // Up to `count` bytes from `offset`: fewer only where the file ends.
    // Throws FileSystemError with the platform's text when a read fails.
    std::span<const std::uint8_t> at(std::uint64_t offset, std::size_t count) {
        if (offset >= limit_) return {};
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, limit_ - offset));
        if (offset < start_ || offset + count > start_ + buffer_.size()) {
            if (!(atEnd_ && offset >= start_)) fill(offset, count);
        }
        if (offset >= start_ + buffer_.size()) return {};
        const std::size_t from = static_cast<std::size_t>(offset - start_);
        return std::span<const std::uint8_t>(buffer_).subspan(from, std::min(count, buffer_.size() - from));
    }

    // The number of bytes the file holds: reads on from the furthest block
    // read to the file's end. Later reads see no byte beyond them, even
    // when the file grows.
    std::uint64_t countToEnd() {
        std::uint64_t end = start_ + buffer_.size();
        while (!atEnd_) {
            fill(end, kBlockSize);
            end = start_ + buffer_.size();
        }
        limit_ = end;
        return end;
    }

private:
    void fill(std::uint64_t offset, std::size_t count) {
        buffer_.resize(std::max(count, kBlockSize));
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) throw FileSystemError(std::strerror(errno));
        const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (std::ferror(file_)) throw FileSystemError(std::strerror(errno));
        buffer_.resize(got);
        start_ = offset;
        atEnd_ = got < std::max(count, kBlockSize);
    }

    std::FILE* file_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;
    std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();
    bool atEnd_ = false;
};

TLMParser::TLMParser(std::shared_ptr<OutputLogger> output, std::shared_ptr<ConfigurationManager> configManager)
    : output_(std::move(output)), configManager_(std::move(configManager)) {}

void TLMParser::parseFile(const std::string& path) {
    lastParsedFile_ = path;
    log("Opening TLM file: " + path, LogCategory::info);
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    log("Full path: " + (ec ? path : absolute.string()), LogCategory::debug);

    std::string name = fs::path(path).filename().string();
    if (name.size() > 11 && name.ends_with(".tlm")) {
        std::string digits = name.substr(name.size() - 12, 8);
        if (isDigits(digits)) {
            fileDate_ = digits;
            log("File date: " + digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2),
                LogCategory::info);
        }
    }

    if (!fs::exists(path, ec)) {
        log("File does not exist at path: " + path, LogCategory::error);
        throw DomainError(kErrorDomain, 1, "File not found");
    }

    std::uint64_t size = 0;
    const ReadFileHandle file = openRegularFile(path, logFileSizeLimit(), &size);
    log("File size: " + std::to_string(size) + " bytes", LogCategory::debug);
    if (size == 0) {
        log("File is empty (0 bytes)", LogCategory::error);
        throw DomainError(kErrorDomain, 2, "File is empty");
    }

    // Two passes over the file instead of one read into memory: finding the
    // sessions (and the file's end) and cutting the records. Reading again
    // costs far less than holding the log beside its records. The session
    // search's lines wait until the bytes read are known.
    LogFileWindow window(file.get());
    records_.clear();
    sessions_.clear();
    sessionRanges_.clear();
    std::vector<std::pair<std::string, LogCategory>> sessionLines;
    findSessions(window, sessionLines);
    fileSize_ = window.countToEnd();
    log("Read " + std::to_string(fileSize_) + " bytes from file", LogCategory::info);
    if (fileSize_ == 0) {
        log("Warning: File reports size " + std::to_string(size) + " but Data(contentsOf:) returned 0 bytes",
            LogCategory::error);
        log("This may indicate a permissions issue or file system problem", LogCategory::error);
        throw DomainError(kErrorDomain, 3, "Failed to read file data");
    }
    for (const auto& [line, category] : sessionLines) log(line, category);
    std::vector<std::pair<std::string, LogCategory>>().swap(sessionLines);
    if (sessions_.empty()) {
        log("No sessions found - cannot parse file", LogCategory::error);
        return;
    }
    log("Found " + std::to_string(sessions_.size()) + " session(s)", LogCategory::success);
    cutRecords(window);
    log("Parsed " + std::to_string(records_.size()) + " records in " + std::to_string(sessions_.size()) +
            " session(s)",
        LogCategory::success);
    log(configManager_ ? "Using configuration - filtering enabled sensors only"
                       : "No configuration - showing all sensors",
        LogCategory::info);
}

// Scans to the file's end, whatever it holds; a file that changes while it
// is read ends where its bytes end. The lines to log go to `lines`.
void TLMParser::findSessions(LogFileWindow& window, std::vector<std::pair<std::string, LogCategory>>& lines) {
    auto log = [&](std::string message, LogCategory category) { lines.emplace_back(std::move(message), category); };
    log("Parsing headers and detecting sessions...", LogCategory::debug);
    const bool debug = output_->wants(LogCategory::debug);
    std::uint64_t p = 0;
    int n = 1;
    // Where an older radio's unmarked main header may stand: the file's
    // start, right after a data area or after a session's end of headers.
    bool mainHeaderMayStandHere = true;

    for (;;) {
        const std::span<const std::uint8_t> block = window.at(p, MainHeader::kSize);
        if (block.empty()) break;
        if (!headerMarkAt(block)) {
            p += TLMRecord::kSize;
            mainHeaderMayStandHere = true;
            continue;
        }
        std::optional<MainHeader> main = MainHeader::from(block, 0);
        if (!main && mainHeaderMayStandHere) main = MainHeader::fromOlderRadio(block, 0);
        if (!main) {
            p += MainHeader::kSize;
            mainHeaderMayStandHere = false;
            continue;
        }
        main->offset = static_cast<std::int64_t>(p);
        // Session numbers share a word with the file offset in every record;
        // 2^24 sessions would need a log of about a gigabyte of empty sessions.
        if (n > TLMRecord::kMaxSessionNumber) break;
        if (debug) {
            log("Found Main Header at offset " + std::to_string(p) + ":", LogCategory::debug);
            log("  Model: " + main->modelName, LogCategory::debug);
            log("  Type: " + std::string(modelTypeText(main->modelType)), LogCategory::debug);
            if (main->generation == HeaderGeneration::older) {
                log("  Clock: " + std::to_string(ticksPerSecond(main->generation)) + " ticks per second",
                    LogCategory::debug);
            }
            log("  Bind: " + std::string(bindInfoText(main->bindInfo)), LogCategory::debug);
        }

        std::vector<SupplementalHeader> supplemental;
        const HeaderGeneration generation = main->generation;
        std::uint64_t dataStart = p + MainHeader::kSize;
        // Whether the data start is the end of the header run; else it is
        // right behind the main header, where supplemental blocks follow.
        bool headerRunEnded = false;
        std::uint32_t startTimestamp = 0;
        for (std::uint64_t q = p + MainHeader::kSize;; q += MainHeader::kSize) {
            const std::span<const std::uint8_t> bytes = window.at(q, MainHeader::kSize);
            if (!headerMarkAt(bytes)) break;
            std::optional<SupplementalHeader> header = SupplementalHeader::from(bytes, 0);
            if (!header) break;
            header->offset = static_cast<std::int64_t>(q);
            if (debug) {
                log("  Found Supplemental Header at offset 0x" + hexUpper(q) + ": byte4=0x" +
                        cformat("%02X", header->byte4) + " (unknown), byte5=0x" + cformat("%02X", bytes[5]) +
                        " (" + (header->isEndOfHeaders ? std::string("End of Headers")
                                                       : std::string(sensorTypeName(header->sensorType))) +
                        ")",
                    LogCategory::debug);
            }
            supplemental.push_back(*header);
            // An older radio's run of headers that ends without its
            // end-of-headers block still ends where the records start.
            if (generation == HeaderGeneration::older) {
                dataStart = q + MainHeader::kSize;
                headerRunEnded = true;
            }
            if (header->isEndOfHeaders) {
                dataStart = q + MainHeader::kSize;
                headerRunEnded = true;
                const std::span<const std::uint8_t> first = window.at(dataStart, TLMRecord::kSize);
                if (first.size() == TLMRecord::kSize && first[4] == rawValue(SensorType::sessionStart)) {
                    startTimestamp =
                        centisecondsFromTicks(TLMRecord::fromBytes(first.data(), 0).timestamp(), generation);
                }
                break;
            }
        }

        std::size_t supplementalCount = supplemental.size();
        sessions_.emplace_back(n, static_cast<std::int64_t>(p), static_cast<std::int64_t>(dataStart), startTimestamp,
                               std::move(*main), std::move(supplemental));
        log("Created session #" + std::to_string(n) + " starting at offset 0x" + hexUpper(dataStart) + " with " +
                std::to_string(supplementalCount) + " supplemental header(s)",
            LogCategory::info);
        ++n;
        p = dataStart;
        mainHeaderMayStandHere = headerRunEnded;
    }
    log("Found " + std::to_string(sessions_.size()) + " session(s)", LogCategory::info);
}

void TLMParser::cutRecords(LogFileWindow& window) {
    const std::uint64_t length = fileSize_;
    auto areaEnd = [&](std::size_t i) {
        return i + 1 < sessions_.size() ? static_cast<std::uint64_t>(sessions_[i + 1].headerOffset()) : length;
    };

    // Reserve exactly: a doubling vector would briefly hold twice the records.
    std::size_t total = 0;
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        const std::uint64_t start = static_cast<std::uint64_t>(sessions_[i].startOffset());
        const std::uint64_t end = areaEnd(i);
        if (end > start) total += static_cast<std::size_t>((end - start) / TLMRecord::kSize);
    }
    records_.reserve(total);

    constexpr std::size_t kRecordsPerRead = LogFileWindow::kBlockSize / TLMRecord::kSize;
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        const Session& session = sessions_[i];
        const std::size_t first = records_.size();
        const std::uint64_t end = areaEnd(i);
        std::uint32_t base = session.startTimestamp();
        const HeaderGeneration generation = session.mainHeader().generation;
        for (std::uint64_t r = static_cast<std::uint64_t>(session.startOffset()); r + TLMRecord::kSize <= end;) {
            const std::uint64_t wanted = std::min<std::uint64_t>((end - r) / TLMRecord::kSize, kRecordsPerRead);
            const std::span<const std::uint8_t> bytes =
                window.at(r, static_cast<std::size_t>(wanted) * TLMRecord::kSize);
            const std::size_t count = bytes.size() / TLMRecord::kSize;
            if (count == 0) break;  // the file ended early
            for (std::size_t k = 0; k < count; ++k) {
                TLMRecord record = TLMRecord::fromBytes(bytes.data() + k * TLMRecord::kSize,
                                                        static_cast<std::int64_t>(r + k * TLMRecord::kSize));
                record.setSessionNumber(session.sessionNumber());
                if (generation != HeaderGeneration::marked) {
                    record.setTimestamp(centisecondsFromTicks(record.timestamp(), generation));
                }
                if (record.sensorID() == rawValue(SensorType::sessionStart)) {
                    record.setSessionTimestamp(0);
                    base = record.timestamp();
                } else if (record.timestamp() >= base) {
                    record.setSessionTimestamp(record.timestamp() - base);
                } else {
                    record.setSessionTimestamp(record.timestamp());
                }
                records_.push_back(record);
            }
            r += count * TLMRecord::kSize;
        }
        sessionRanges_.emplace_back(first, records_.size());
    }
}

std::span<const TLMRecord> TLMParser::getRecords(int inSession) const {
    if (inSession < 1 || static_cast<std::size_t>(inSession) > sessionRanges_.size()) return {};
    auto [first, last] = sessionRanges_[static_cast<std::size_t>(inSession) - 1];
    return std::span<const TLMRecord>(records_.data() + first, last - first);
}

}  // namespace veltrana
