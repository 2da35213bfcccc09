#include "Parsers/TLM/TLMParser.hpp"

#include "Core/Support/FileReading.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

bool headerMarkAt(const std::vector<std::uint8_t>& data, std::size_t p) {
    return p + 4 <= data.size() && data[p] == 0xFF && data[p + 1] == 0xFF && data[p + 2] == 0xFF &&
           data[p + 3] == 0xFF;
}

// Reads a whole opened file in one call; throws FileSystemError with the
// platform's text, or when the log does not fit in memory.
std::vector<std::uint8_t> readWholeFile(const ReadFileHandle& file, std::uintmax_t expectedSize) {
    std::vector<std::uint8_t> data;
    try {
        data.resize(static_cast<std::size_t>(expectedSize));
    } catch (const std::bad_alloc&) {
        throw FileSystemError("File too large to load into memory: " + std::to_string(expectedSize) + " bytes");
    }
    std::size_t got = std::fread(data.data(), 1, data.size(), file.get());
    if (std::ferror(file.get())) throw FileSystemError(std::strerror(errno));
    data.resize(got);
    // The file may have grown since its size was read; keep whatever follows.
    std::uint8_t chunk[65536];
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) data.insert(data.end(), chunk, chunk + got);
    return data;
}

}  // namespace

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

    rawData_ = readWholeFile(file, size);
    fileSize_ = rawData_.size();
    log("Read " + std::to_string(rawData_.size()) + " bytes from file", LogCategory::info);
    if (rawData_.empty()) {
        log("Warning: File reports size " + std::to_string(size) + " but Data(contentsOf:) returned 0 bytes",
            LogCategory::error);
        log("This may indicate a permissions issue or file system problem", LogCategory::error);
        throw DomainError(kErrorDomain, 3, "Failed to read file data");
    }

    records_.clear();
    sessions_.clear();
    sessionRanges_.clear();
    findSessions();
    if (sessions_.empty()) {
        std::vector<std::uint8_t>().swap(rawData_);
        log("No sessions found - cannot parse file", LogCategory::error);
        return;
    }
    log("Found " + std::to_string(sessions_.size()) + " session(s)", LogCategory::success);
    cutRecords();
    std::vector<std::uint8_t>().swap(rawData_);
    log("Parsed " + std::to_string(records_.size()) + " records in " + std::to_string(sessions_.size()) +
            " session(s)",
        LogCategory::success);
    log(configManager_ ? "Using configuration - filtering enabled sensors only"
                       : "No configuration - showing all sensors",
        LogCategory::info);
}

void TLMParser::findSessions() {
    log("Parsing headers and detecting sessions...", LogCategory::debug);
    const std::span<const std::uint8_t> data(rawData_);
    const std::size_t length = rawData_.size();
    const bool debug = output_->wants(LogCategory::debug);
    std::size_t p = 0;
    int n = 1;

    while (p < length) {
        if (!headerMarkAt(rawData_, p)) {
            p += TLMRecord::kSize;
            continue;
        }
        std::optional<MainHeader> main = MainHeader::from(data, static_cast<std::int64_t>(p));
        if (!main) {
            p += MainHeader::kSize;
            continue;
        }
        // Session numbers share a word with the file offset in every record;
        // 2^24 sessions would need a log of about a gigabyte of empty sessions.
        if (n > TLMRecord::kMaxSessionNumber) break;
        if (debug) {
            log("Found Main Header at offset " + std::to_string(p) + ":", LogCategory::debug);
            log("  Model: " + main->modelName, LogCategory::debug);
            log("  Type: " + std::string(modelTypeText(main->modelType)), LogCategory::debug);
            log("  Bind: " + std::string(bindInfoText(main->bindInfo)), LogCategory::debug);
        }

        std::vector<SupplementalHeader> supplemental;
        std::size_t dataStart = p + MainHeader::kSize;
        std::uint32_t startTimestamp = 0;
        for (std::size_t q = p + MainHeader::kSize; q < length && headerMarkAt(rawData_, q);
             q += MainHeader::kSize) {
            std::optional<SupplementalHeader> block = SupplementalHeader::from(data, static_cast<std::int64_t>(q));
            if (!block) break;
            if (debug) {
                log("  Found Supplemental Header at offset 0x" + hexUpper(q) + ": byte4=0x" +
                        cformat("%02X", block->byte4) + " (unknown), byte5=0x" + cformat("%02X", rawData_[q + 5]) +
                        " (" + (block->isEndOfHeaders ? std::string("End of Headers")
                                                      : std::string(sensorTypeName(block->sensorType))) +
                        ")",
                    LogCategory::debug);
            }
            supplemental.push_back(*block);
            if (block->isEndOfHeaders) {
                dataStart = q + MainHeader::kSize;
                std::optional<TLMRecord> first = TLMRecord::from(data, static_cast<std::int64_t>(dataStart));
                if (first && first->sensorID() == rawValue(SensorType::sessionStart)) {
                    startTimestamp = first->timestamp();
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
    }
    log("Found " + std::to_string(sessions_.size()) + " session(s)", LogCategory::info);
}

void TLMParser::cutRecords() {
    const std::size_t length = rawData_.size();
    auto areaEnd = [&](std::size_t i) {
        return i + 1 < sessions_.size() ? static_cast<std::size_t>(sessions_[i + 1].headerOffset()) : length;
    };

    // Reserve exactly: a doubling vector would briefly hold twice the records.
    std::size_t total = 0;
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        std::size_t start = static_cast<std::size_t>(sessions_[i].startOffset());
        std::size_t end = areaEnd(i);
        if (end > start) total += (end - start) / TLMRecord::kSize;
    }
    records_.reserve(total);

    const std::span<const std::uint8_t> data(rawData_);
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        const Session& session = sessions_[i];
        const std::size_t first = records_.size();
        const std::size_t end = areaEnd(i);
        std::uint32_t base = session.startTimestamp();
        for (std::size_t r = static_cast<std::size_t>(session.startOffset()); r + TLMRecord::kSize <= end;
             r += TLMRecord::kSize) {
            std::optional<TLMRecord> record = TLMRecord::from(data, static_cast<std::int64_t>(r));
            if (!record) break;
            record->setSessionNumber(session.sessionNumber());
            if (record->sensorID() == rawValue(SensorType::sessionStart)) {
                record->setSessionTimestamp(0);
                base = record->timestamp();
            } else if (record->timestamp() >= base) {
                record->setSessionTimestamp(record->timestamp() - base);
            } else {
                record->setSessionTimestamp(record->timestamp());
            }
            records_.push_back(*record);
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
