#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Core/Support/FileReading.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/Processors.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {


bool isValidUTF8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        // Plain ASCII runs, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p >= end) break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t n;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < n) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += n;
    }
    return true;
}

// Byte length of the line break at `i` (LF, VT, FF, CR, NEL, LS, PS), or 0.
inline std::size_t lineBreakLength(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2) return i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85 ? 2 : 0;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        unsigned char c2 = static_cast<unsigned char>(s[i + 2]);
        return c2 == 0xA8 || c2 == 0xA9 ? 3 : 0;
    }
    return 0;
}

// What tells a file rewritten in place: its size and modification time.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> fileStamp(std::FILE* file) {
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// Whether any byte of the word is below `n` (n <= 128).
constexpr bool hasByteBelow(std::uint64_t word, std::uint64_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    return ((word - kOnes * n) & ~word & (kOnes * 0x80)) != 0;
}

// Calls onLine with each non-empty line of the text, in order.
template <class OnLine>
void forEachLine(std::string_view text, OnLine&& onLine) {
    std::size_t start = 0;
    std::size_t i = 0;
    const std::size_t size = text.size();
    while (i < size) {
        // Bytes 0x0E…0x7F are never part of a line break: eight at a time.
        while (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (hasByteBelow(word, 0x0E) || (word & 0x8080808080808080ull)) break;
            i += 8;
        }
        if (i >= size) break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c > 0x0D && c != 0xC2 && c != 0xE2) {
            ++i;
            continue;
        }
        std::size_t n = lineBreakLength(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (i > start) onLine(text.substr(start, i - start));
        i += n;
        start = i;
    }
    if (size > start) onLine(text.substr(start));
}

// Where the text's last line break ends; 0 when it has none.
std::size_t endOfLastBreak(std::string_view text) {
    for (std::size_t i = text.size(); i-- > 0;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x0A && c <= 0x0D) return i + 1;
        if (c == 0x85 && i >= 1 && static_cast<unsigned char>(text[i - 1]) == 0xC2) return i + 1;
        if ((c == 0xA8 || c == 0xA9) && i >= 2 && static_cast<unsigned char>(text[i - 1]) == 0x80 &&
            static_cast<unsigned char>(text[i - 2]) == 0xE2)
            return i + 1;
    }
    return 0;
}

// Reads an open file from its start in blocks that end after a line break
// (the last one at the end of the file), so that no line is cut, and hands
// each to onBlock with its offset in the file; the byte-order mark a
// spreadsheet puts before the header is left out. Only a block's worth of the file is held at a time (more for
// a line longer than a block). Returns the bytes read; throws
// FileSystemError as readFileBytes does.
// The block readLineBlocks reads at a time.
constexpr std::size_t kLineBlockBytes = std::size_t{1} << 19;

// Bytes from `stopAt` on are not read. An empty buffer starts at a block; a
// caller that knows the file is small hands in a smaller one, as filling a
// block of fresh memory costs a small log more than reading it.
template <class OnBlock>
std::uint64_t readLineBlocks(std::FILE* file, std::uint64_t maxBytes, std::vector<char>& buffer, OnBlock&& onBlock,
                             std::uint64_t stopAt = UINT64_MAX) {
    if (std::fseek(file, 0, SEEK_SET) != 0) throw FileSystemError(std::strerror(errno));
    if (buffer.empty()) buffer.resize(kLineBlockBytes);
    std::uint64_t total = 0;
    std::uint64_t offset = 0;  // of the bytes held
    std::size_t held = 0;
    bool atStart = true;
    while (true) {
        if (held == buffer.size()) buffer.resize(buffer.size() * 2);
        const std::size_t room = buffer.size() - held;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(room, stopAt - total));
        const std::size_t got = wanted == 0 ? 0 : std::fread(buffer.data() + held, 1, wanted, file);
        total += got;
        // A file growing while it is read is held to the same limit.
        if (total > maxBytes) throwFileTooLarge(total, maxBytes);
        held += got;
        const bool atEnd = got < wanted || total >= stopAt;
        std::string_view text(buffer.data(), held);
        if (atStart && (text.size() >= 3 || atEnd)) {
            atStart = false;
            if (text.starts_with("\xEF\xBB\xBF")) {
                text.remove_prefix(3);
                std::memmove(buffer.data(), buffer.data() + 3, held - 3);
                held -= 3;
                offset = 3;
                text = std::string_view(buffer.data(), held);
            }
        }
        if (atEnd) {
            if (std::ferror(file)) throw FileSystemError(std::strerror(errno));
            onBlock(text, offset);
            return total;
        }
        const std::size_t cut = endOfLastBreak(text);
        if (cut == 0) continue;  // one line so far: read on
        onBlock(text.substr(0, cut), offset);
        std::memmove(buffer.data(), buffer.data() + cut, held - cut);
        held -= cut;
        offset += cut;
    }
}

// The commas among eight bytes: the top bit of each comma byte set (the
// first byte in the lowest bits on a little-endian machine).
inline std::uint64_t commaBits(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    const std::uint64_t x = word ^ 0x2C2C2C2C2C2C2C2Cull;
    return ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & 0x8080808080808080ull;
}

// Cuts a line at its commas, into `cells` (cleared first).
void splitCells(std::string_view line, std::vector<std::string_view>& cells) {
    cells.clear();
    const char* const data = line.data();
    const std::size_t size = line.size();
    std::size_t start = 0;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; size - i >= 8; i += 8) {
            std::uint64_t commas = commaBits(data + i);
            while (commas) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(commas)) / 8;
                cells.push_back(line.substr(start, at - start));
                start = at + 1;
                commas &= commas - 1;
            }
        }
    }
    for (; i < size; ++i) {
        if (data[i] == ',') {
            cells.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    cells.push_back(line.substr(start));
}

// Which of a line's cells the mapping reads.
std::vector<bool> mappedCells(std::size_t cellCount, const ColumnIndices& indices) {
    std::vector<bool> mapped(cellCount, false);
    auto mark = [&](const std::optional<std::size_t>& index) {
        if (index && *index < cellCount) mapped[*index] = true;
    };
    mark(indices.dateIndex);
    mark(indices.timeIndex);
    for (const auto* index :
         {&indices.gpsAltitudeIndex, &indices.latitudeIndex, &indices.longitudeIndex,
          &indices.gpsCombinedLatLonIndex, &indices.gpsCombinedLonLatIndex, &indices.gpsCourseIndex,
          &indices.gpsSpeedIndex, &indices.barometerAltitudeIndex, &indices.verticalSpeedIndex,
          &indices.rssiPrimaryIndex, &indices.rssiSecondaryIndex, &indices.vfrPrimaryIndex,
          &indices.vfrSecondaryIndex, &indices.rxVoltageIndex, &indices.txVoltageIndex, &indices.currentIndex,
          &indices.batteryVoltageIndex, &indices.fuelPercentIndex, &indices.rfPowerIndex, &indices.accelXIndex,
          &indices.accelYIndex, &indices.accelZIndex, &indices.temp1Index, &indices.temp2Index,
          &indices.distanceIndex, &indices.satellitesIndex}) {
        mark(*index);
    }
    for (const auto& index : indices.lipoCellIndex) mark(index);
    return mapped;
}

// The cells of a data line that decoding reads, found once per file; the
// others are only counted.
class NeededCells {
public:
    NeededCells(std::size_t cellCount, const ColumnIndices& indices) : next_(cellCount + 2, kNone) {
        const std::vector<bool> needed = mappedCells(cellCount, indices);
        for (std::size_t i = cellCount; i-- > 0;) next_[i] = needed[i] ? i : next_[i + 1];
    }

    // Cuts a line at its commas: writes the needed cells into `cells` (as
    // long as the header) and returns how many cells the line has. Runs of
    // eight bytes whose commas end no needed cell are only counted.
    std::size_t split(std::string_view line, std::vector<std::string_view>& cells) const {
        const char* const data = line.data();
        const std::size_t size = line.size();
        std::size_t index = 0;  // the cell being read
        std::size_t start = 0;
        std::size_t i = 0;
        auto endCell = [&](std::size_t at) {
            if (nextNeeded(index) == index) cells[index] = line.substr(start, at - start);
            ++index;
            start = at + 1;
        };
        if constexpr (std::endian::native == std::endian::little) {
            for (; size - i >= 8; i += 8) {
                std::uint64_t commas = commaBits(data + i);
                if (!commas) continue;
                // One bit a comma, each the top bit of its byte: summed by a
                // multiplication (a portable build has no population count).
                const auto count = static_cast<std::size_t>(((commas >> 7) * 0x0101010101010101ull) >> 56);
                if (nextNeeded(index) >= index + count) {
                    index += count;
                    start = i + static_cast<std::size_t>(63 - std::countl_zero(commas)) / 8 + 1;
                    continue;
                }
                while (commas) {
                    endCell(i + static_cast<std::size_t>(std::countr_zero(commas)) / 8);
                    commas &= commas - 1;
                }
            }
        }
        for (; i < size; ++i) {
            if (data[i] == ',') endCell(i);
        }
        if (nextNeeded(index) == index) cells[index] = line.substr(start);
        return index + 1;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t nextNeeded(std::size_t index) const { return index < next_.size() ? next_[index] : kNone; }
    std::vector<std::size_t> next_;  // the first needed cell at or after each
};

std::string indexText(const std::optional<std::size_t>& index) {
    return index ? std::to_string(*index) : std::string("-1");
}

bool endsWithDigitStamp(std::string_view name, std::string_view shape) {
    // `shape` uses 'D' for a decimal digit and '-' for itself.
    if (name.size() < shape.size()) return false;
    std::string_view tail = name.substr(name.size() - shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'D' ? !(tail[i] >= '0' && tail[i] <= '9') : tail[i] != shape[i]) return false;
    }
    return true;
}


// A stretch of the file that ends after a line break (or at the end of the
// file), as the first reading cut it: where it starts, how long it is, the
// number of the first non-empty line in it (the header is 0) and how many
// non-empty lines it holds.
struct LineBlock {
    std::uint64_t offset = 0;
    std::size_t size = 0;
    std::size_t firstLine = 0;
    std::size_t lines = 0;
};

// Below this a log is decoded on one thread: starting more costs more than
// they would save.
constexpr std::uint64_t kParallelDecodeBytes = std::uint64_t{4} << 20;

unsigned defaultDecodeWorkers() { return std::min(usableProcessors(), 8u); }

enum class ParallelDecoding {
    decoded,  // every data line gave its row
    unusual,  // some line needs its warning: decode one line after another
    changed,  // the file is not what the first reading saw
};

// Decodes the data lines of the blocks on `workers` threads into `rows`
// (row i from data line i), each thread reading its own blocks again. The
// rows' times are made afterwards in line order (see LocalClock::deferring),
// so they are the ones one thread would make.
ParallelDecoding decodeInParallel(int fd, const std::vector<LineBlock>& blocks, std::size_t cellCount,
                                  const NeededCells& neededCells, const FrSkyRowDecoder::Plan& plan,
                                  unsigned workers, FrSkyRows& rows) {
    const std::size_t rowCount = blocks.back().firstLine + blocks.back().lines - 1;
    rows.prepareRows(rowCount, plan.fields);
    // Per block, where its rows' minute changes: (first row, minute).
    std::vector<std::vector<std::pair<std::size_t, long long>>> minutes(blocks.size());
    std::atomic<std::size_t> nextBlock{0};
    std::atomic<bool> unusual{false};
    std::atomic<bool> changed{false};

    auto work = [&] {
        std::vector<char> buffer;
        std::vector<std::string_view> cells(cellCount);
        FrSkyRowDecoder::LocalClock clock = FrSkyRowDecoder::LocalClock::deferring();
        Instant instant;
        std::uint64_t present = 0;
        FrSkyRowDecoder::Values values{};
        try {
            for (std::size_t b; (b = nextBlock.fetch_add(1)) < blocks.size();) {
                if (unusual.load(std::memory_order_relaxed) || changed.load(std::memory_order_relaxed)) return;
                const LineBlock& block = blocks[b];
                if (buffer.size() < block.size) buffer.resize(block.size);
                if (readAt(fd, buffer.data(), block.size, block.offset) != block.size) {
                    changed = true;
                    return;
                }
                std::size_t line = block.firstLine;
                const std::size_t end = block.firstLine + block.lines;
                std::vector<std::pair<std::size_t, long long>>& blockMinutes = minutes[b];
                bool stop = false;
                forEachLine(std::string_view(buffer.data(), block.size), [&](std::string_view text) {
                    if (stop) return;
                    if (line == end) {
                        // More lines than the first reading found: never
                        // written past the rows made for them.
                        changed = true;
                        stop = true;
                        return;
                    }
                    const std::size_t i = line++;
                    if (i == 0) return;  // the header
                    if (neededCells.split(text, cells) != cellCount) {
                        unusual = true;
                        stop = true;
                        return;
                    }
                    try {
                        FrSkyRowDecoder::decodeRow(cells, plan, &clock, instant, present, values);
                    } catch (const FrSkyError&) {
                        unusual = true;
                        stop = true;
                        return;
                    }
                    if (present & ~plan.fields) {  // a quantity with no column made for it
                        unusual = true;
                        stop = true;
                        return;
                    }
                    rows.setRow(i - 1, instant, present, values);
                    if (blockMinutes.empty() || blockMinutes.back().second != clock.notedMinute()) {
                        blockMinutes.emplace_back(i - 1, clock.notedMinute());
                    }
                });
                if (stop) return;
                if (line != end) {
                    changed = true;
                    return;
                }
            }
        } catch (...) {
            // Whatever went wrong is met again, and reported, one line
            // after another.
            unusual = true;
        }
    };
    runOnThreads(workers, work);

    if (changed) return ParallelDecoding::changed;
    // Grown since the first reading: a byte past its end.
    char probe = 0;
    const LineBlock& last = blocks.back();
    if (::pread(fd, &probe, 1, static_cast<off_t>(last.offset + last.size)) != 0) return ParallelDecoding::changed;
    if (unusual) return ParallelDecoding::unusual;

    // The minutes in row order, each converted as one thread converts it.
    FrSkyRowDecoder::LocalClock clock;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::size_t blockEnd = blocks[b].firstLine + blocks[b].lines - 1;  // past its last row
        const auto& blockMinutes = minutes[b];
        for (std::size_t m = 0; m < blockMinutes.size(); ++m) {
            const std::optional<double> start = clock.minuteStart(blockMinutes[m].second);
            if (!start) return ParallelDecoding::unusual;
            const std::size_t last = m + 1 < blockMinutes.size() ? blockMinutes[m + 1].first : blockEnd;
            for (std::size_t i = blockMinutes[m].first; i < last; ++i) {
                rows.setInstant(i, Instant(*start + rows.instant(i).secondsSince1970));
            }
        }
    }
    return ParallelDecoding::decoded;
}

}  // namespace

void appendShortestDecimalText(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "inf" : "-inf";
        return;
    }
    char buffer[400];
    double magnitude = std::fabs(value);
    bool fixed = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                fixed ? std::chars_format::fixed : std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    if (fixed && text.find('.') == std::string_view::npos) out += ".0";
}

std::string shortestDecimalText(double value) {
    std::string text;
    appendShortestDecimalText(text, value);
    return text;
}

FrSkyParser::FrSkyParser(std::shared_ptr<OutputLogger> output, FrSkyMappingConfig mappingConfig)
    : FrSkyParser(std::move(output), std::make_shared<const FrSkyMappingConfig>(std::move(mappingConfig))) {}

FrSkyParser::FrSkyParser(std::shared_ptr<OutputLogger> output,
                         std::shared_ptr<const FrSkyMappingConfig> mappingConfig)
    : output_(std::move(output)), sharedMapping_(std::move(mappingConfig)), mappingConfig_(*sharedMapping_) {}

std::vector<std::string> FrSkyParser::parseCSVLine(std::string_view line, bool trimFields) {
    std::vector<std::string_view> cells;
    splitCells(line, cells);
    std::vector<std::string> out;
    out.reserve(cells.size());
    for (std::string_view cell : cells) out.emplace_back(trimFields ? FrSkyRowDecoder::trimWhitespace(cell) : cell);
    return out;
}

ColumnIndices FrSkyParser::findColumnIndices(const std::vector<std::string>& headers) const {
    log("Mapping CSV columns to telemetry sensors...", LogCategory::info);

    auto position = [&](const std::optional<std::string>& header) -> std::optional<std::size_t> {
        if (!header) return std::nullopt;
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (headers[i] == *header) return i;
        }
        return std::nullopt;
    };
    auto joinedHeaders = [&] {
        std::string joined;
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (i) joined += ", ";
            joined += headers[i];
        }
        return joined;
    };

    // "'Date' and 'Time'"; a quantity with several accepted names lists them with "or".
    auto expectedColumns = [&] {
        auto names = [](const std::vector<std::string>& candidates) {
            std::string text;
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (i) text += " or ";
                text += "'" + candidates[i] + "'";
            }
            return text;
        };
        const FrSkyMappingConfig::TimestampMapping& timestamp = mappingConfig_.mappings.timestamp;
        return names(timestamp.date) + " and " + names(timestamp.time);
    };

    std::optional<std::string> dateHeader = mappingConfig_.findDateColumn(headers);
    std::optional<std::size_t> dateIndex = position(dateHeader);
    if (!dateIndex) {
        log("ERROR: Could not find Date column in CSV headers", LogCategory::error);
        log("Available headers: " + joinedHeaders(), LogCategory::error);
        throw FrSkyError::missingRequiredColumn("Date", expectedColumns());
    }
    std::optional<std::string> timeHeader = mappingConfig_.findTimeColumn(headers);
    std::optional<std::size_t> timeIndex = position(timeHeader);
    if (!timeIndex) {
        log("ERROR: Could not find Time column in CSV headers", LogCategory::error);
        log("Available headers: " + joinedHeaders(), LogCategory::error);
        throw FrSkyError::missingRequiredColumn("Time", expectedColumns());
    }
    log("  \u2713 Date: '" + *dateHeader + "' (index " + std::to_string(*dateIndex) + ")", LogCategory::info);
    log("  \u2713 Time: '" + *timeHeader + "' (index " + std::to_string(*timeIndex) + ")", LogCategory::info);

    ColumnIndices indices;
    indices.dateIndex = *dateIndex;
    indices.timeIndex = *timeIndex;

    auto resolve = [&](FrSkyMappingKey key, const std::string& label) -> std::optional<std::size_t> {
        std::optional<std::string> header = mappingConfig_.findColumn(headers, key);
        std::optional<std::size_t> index = position(header);
        if (index) {
            log("  \u2713 " + label + ": '" + *header + "' (index " + std::to_string(*index) + ")", LogCategory::info);
        } else {
            log("  - " + label + ": not found (optional)", LogCategory::debug);
        }
        return index;
    };

    indices.gpsAltitudeIndex = resolve(FrSkyMappingKey::gpsAltitude, "GPS Altitude");
    indices.gpsCombinedLatLonIndex = resolve(FrSkyMappingKey::gpsCombinedLatLon, "GPS (lat,lon)");
    indices.gpsCombinedLonLatIndex = resolve(FrSkyMappingKey::gpsCombinedLonLat, "GPS (lon,lat)");
    indices.latitudeIndex = resolve(FrSkyMappingKey::gpsLatitude, "GPS Latitude");
    indices.longitudeIndex = resolve(FrSkyMappingKey::gpsLongitude, "GPS Longitude");
    indices.gpsCourseIndex = resolve(FrSkyMappingKey::gpsCourse, "GPS Course");
    indices.gpsSpeedIndex = resolve(FrSkyMappingKey::gpsSpeed, "GPS Speed");
    indices.barometerAltitudeIndex = resolve(FrSkyMappingKey::barometerAltitude, "Baro Altitude");
    indices.verticalSpeedIndex = resolve(FrSkyMappingKey::verticalSpeed, "Vertical Speed");
    indices.rssiPrimaryIndex = resolve(FrSkyMappingKey::rssiPrimary, "RSSI Primary");
    indices.rssiSecondaryIndex = resolve(FrSkyMappingKey::rssiSecondary, "RSSI Secondary");
    indices.vfrPrimaryIndex = resolve(FrSkyMappingKey::vfrPrimary, "VFR Primary");
    indices.vfrSecondaryIndex = resolve(FrSkyMappingKey::vfrSecondary, "VFR Secondary");
    indices.rxVoltageIndex = resolve(FrSkyMappingKey::rxVoltage, "RX Voltage");
    indices.txVoltageIndex = resolve(FrSkyMappingKey::txVoltage, "TX Voltage");
    indices.currentIndex = resolve(FrSkyMappingKey::current, "Current");
    indices.batteryVoltageIndex = resolve(FrSkyMappingKey::batteryVoltage, "Battery Voltage");
    indices.fuelPercentIndex = resolve(FrSkyMappingKey::fuelPercent, "Fuel %");
    indices.rfPowerIndex = resolve(FrSkyMappingKey::rfPower, "RF Power");
    indices.accelXIndex = resolve(FrSkyMappingKey::accelX, "Accel X");
    indices.accelYIndex = resolve(FrSkyMappingKey::accelY, "Accel Y");
    indices.accelZIndex = resolve(FrSkyMappingKey::accelZ, "Accel Z");
    indices.temp1Index = resolve(FrSkyMappingKey::temp1, "Temp 1");
    indices.temp2Index = resolve(FrSkyMappingKey::temp2, "Temp 2");
    for (int cell = 1; cell <= 8; ++cell) {
        indices.lipoCellIndex[static_cast<std::size_t>(cell - 1)] =
            resolve(frSkyLipoCellKey(cell), "LiPo Cell " + std::to_string(cell));
    }
    indices.distanceIndex = resolve(FrSkyMappingKey::distance, "Distance");
    indices.satellitesIndex = resolve(FrSkyMappingKey::gpsSatellites, "GPS Satellites");

    // Long-range links report their GPS sensor's altitude under the plain
    // altitude name, which is the vario's on other links; a log with a
    // position but no GPS altitude column of its own has it there, so that
    // column feeds the GPS altitude too (and stays the barometric altitude).
    const bool hasPosition = indices.gpsCombinedLatLonIndex || indices.gpsCombinedLonLatIndex ||
                             (indices.latitudeIndex && indices.longitudeIndex);
    if (!indices.gpsAltitudeIndex && hasPosition && indices.barometerAltitudeIndex) {
        indices.gpsAltitudeIndex = indices.barometerAltitudeIndex;
        log("  \u2713 GPS Altitude: '" + headers[*indices.barometerAltitudeIndex] + "' (index " +
                std::to_string(*indices.barometerAltitudeIndex) + ", the log has no GPS altitude column)",
            LogCategory::info);
    }

    logUnmappedColumns(headers, indices);
    return indices;
}

void FrSkyParser::logUnmappedColumns(const std::vector<std::string>& headers, const ColumnIndices& indices) const {
    const std::vector<bool> used = mappedCells(headers.size(), indices);

    std::string names;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (used[i] || headers[i].empty()) continue;
        if (!names.empty()) names += ", ";
        names += headers[i];
    }
    // One line, so that a user sees at a glance what the log holds and the
    // mapping leaves out (and can add it to a FrSkyMapping.json of their own).
    if (!names.empty()) log("Columns not mapped: " + names, LogCategory::info);
}

const std::vector<FrSkySession>& FrSkyParser::parse(const std::string& path) {
    log("Opening FrSky CSV file: " + path, LogCategory::info);

    // Read twice, a block at a time, so that the file is never held whole:
    // first to check the text and count its lines (which the messages
    // give before any row), then to decode the rows (from the bytes still
    // held when the whole log was one block).
    const std::uint64_t maxBytes = logFileSizeLimit();
    std::uint64_t size = 0;
    ReadFileHandle file = openRegularFile(path, UINT64_MAX, &size);
    const std::optional<FileStamp> stampBefore = fileStamp(file.get());
    const LogExtent extent = measureLog(::fileno(file.get()), size,
                                        [&](const std::string& warning) { log(warning, LogCategory::warning); });
    const std::uint64_t toRead = extent.stopAt;
    // One byte more than the file holds, so that its end shows in one read.
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kLineBlockBytes, std::min(size, toRead) + 1)));
    bool valid = true;
    std::size_t lineCount = 0;
    std::string headerLine;
    std::vector<LineBlock> blocks;
    const std::uint64_t bytesRead =
        readLineBlocks(file.get(), maxBytes, buffer, [&](std::string_view block, std::uint64_t offset) {
            // Read to the end all the same: a read error or an oversized file
            // is what a user is told first.
            if (valid) valid = isValidUTF8(block);
            if (!valid) return;
            const std::size_t before = lineCount;
            forEachLine(block, [&](std::string_view line) {
                if (lineCount++ == 0) headerLine.assign(line);
            });
            blocks.push_back({offset, block.size(), before, lineCount - before});
        }, toRead);
    if (!valid) throw FileSystemError("The file is not valid UTF-8 text");
    if (lineCount < 2) throw FrSkyError::invalidCSVFormat();

    std::vector<std::string> headers = parseCSVLine(headerLine, true);
    log("Found " + std::to_string(headers.size()) + " columns in CSV", LogCategory::info);

    ColumnIndices indices = findColumnIndices(headers);
    log("Mapped columns: Date=" + std::to_string(indices.dateIndex) + ", Time=" + std::to_string(indices.timeIndex) +
            ", GPS_Alt=" + indexText(indices.gpsAltitudeIndex) +
            ", Baro_Alt=" + indexText(indices.barometerAltitudeIndex) +
            ", VSpeed=" + indexText(indices.verticalSpeedIndex),
        LogCategory::debug);

    const std::size_t dataLineCount = lineCount - 1;
    log("Parsing " + std::to_string(dataLineCount) + " data rows...", LogCategory::debug);

    const FrSkyRowDecoder::Plan plan(indices);
    const NeededCells neededCells(headers.size(), indices);
    // One line per row: on a long log this is the reader's costliest
    // output, so it is not even built when nobody would see it.
    const bool dataLines = output_->wants(LogCategory::data);

    // A long log's rows are decoded on several threads when every line
    // reads cleanly; a log with unreadable lines (whose warnings must come
    // in line order) is decoded again, one line after another.
    FrSkyRows records;
    const unsigned workers = decodeWorkers_ > 0 ? decodeWorkers_ : defaultDecodeWorkers();
    const std::uint64_t parallelBytes = decodeWorkers_ > 0 ? 0 : kParallelDecodeBytes;
    if (workers > 1 && blocks.size() > 1 && bytesRead >= parallelBytes) {
        const ParallelDecoding outcome =
            decodeInParallel(::fileno(file.get()), blocks, headers.size(), neededCells, plan, workers, records);
        if (outcome == ParallelDecoding::changed ||
            (outcome == ParallelDecoding::decoded && fileStamp(file.get()) != stampBefore)) {
            throw FileSystemError("The file changed while it was being read");
        }
        if (outcome == ParallelDecoding::decoded) {
            file.reset();
            std::vector<char>().swap(buffer);
            log("Base timestamp set from first record: " + records.instant(0).description(), LogCategory::debug);
            if (dataLines) {
                for (std::size_t i = 0; i < records.size(); ++i) {
                    log(FrSkyRowDecoder::formatRecordData(records.row(i), static_cast<int>(i + 2)),
                        LogCategory::data);
                }
            }
        } else {
            records = FrSkyRows();
        }
    }
    long long errorCount = 0;
    std::optional<std::string> firstError;
    if (file) {
        records.reserve(dataLineCount);
        Instant instant;
        std::uint64_t present = 0;
        FrSkyRowDecoder::Values values{};
        std::vector<std::string_view> cells(headers.size());
        FrSkyRowDecoder::LocalClock clock;

        std::size_t lineIndex = 0;
        auto decodeLine = [&](std::string_view line) {
            const std::size_t i = lineIndex++;
            if (i == 0) return;  // the header
            const int lineNum = static_cast<int>(i + 1);
            const std::size_t cellCount = neededCells.split(line, cells);
            if (cellCount != headers.size()) {
                std::string message = "Line " + std::to_string(lineNum) + " has " + std::to_string(cellCount) +
                                      " values, expected " + std::to_string(headers.size());
                log("Warning: " + message, LogCategory::warning);
                if (!firstError) firstError = message;
                ++errorCount;
                return;
            }
            try {
                FrSkyRowDecoder::decodeRow(cells, plan, &clock, instant, present, values);
            } catch (const FrSkyError& e) {
                if (errorCount <= 9) {
                    log("Warning: Failed to parse line " + std::to_string(lineNum) + ": " + e.what(),
                        LogCategory::warning);
                }
                if (!firstError) firstError = "Line " + std::to_string(lineNum) + ": " + e.what();
                ++errorCount;
                return;
            }
            records.appendRow(instant, present, values);
            if (records.size() == 1) {
                log("Base timestamp set from first record: " + instant.description(), LogCategory::debug);
            }
            if (dataLines) log(FrSkyRowDecoder::formatRecordData(records.back(), lineNum), LogCategory::data);
        };
        // A log of one block (up to half a megabyte) is still held from the
        // first reading: decoded from there, not read again.
        std::uint64_t bytesDecoded = bytesRead;
        if (blocks.size() == 1) {
            forEachLine(std::string_view(buffer.data(), blocks.front().size), decodeLine);
        } else {
            bytesDecoded = readLineBlocks(
                file.get(), maxBytes, buffer,
                [&](std::string_view block, std::uint64_t) { forEachLine(block, decodeLine); }, toRead);
        }
        // A file rewritten in place between the two readings would mix two
        // logs; a replaced one is still read whole from the file opened.
        if (bytesDecoded != bytesRead || lineIndex != lineCount || fileStamp(file.get()) != stampBefore) {
            throw FileSystemError("The file changed while it was being read");
        }
        file.reset();
        std::vector<char>().swap(buffer);
    }

    if (errorCount >= 1) {
        log("Total parse errors: " + std::to_string(errorCount) + " out of " + std::to_string(dataLineCount) +
                " rows",
            LogCategory::warning);
    }
    log("Parsed " + std::to_string(records.size()) + " records from CSV", LogCategory::info);

    // Time order: a record earlier than the last one kept is dropped; a few
    // are tolerated (clock hiccups), many mean the file was reordered.
    const std::size_t decodedCount = records.size();
    std::size_t kept = 0;
    long long dropped = 0;
    for (std::size_t i = 0; i < decodedCount; ++i) {
        if (kept > 0 && records.instant(i) < records.instant(kept - 1)) {
            ++dropped;
            if (dropped <= 3) {
                log("Warning: Out-of-sequence timestamp at row " + records.instant(i).description() +
                        " (after " + records.instant(kept - 1).description() + ") \u2014 dropping record",
                    LogCategory::warning);
            }
            if (dropped == 11) {
                log("Error: Too many out-of-sequence timestamps (" + std::to_string(dropped) + " of " +
                        std::to_string(decodedCount) + ") \u2014 file appears to be sorted or corrupted",
                    LogCategory::error);
                throw FrSkyError::timestampsOutOfOrder(dropped, static_cast<long long>(decodedCount));
            }
            continue;
        }
        if (kept != i) records.moveRow(i, kept);
        ++kept;
    }
    records.resize(kept);
    if (dropped >= 1) {
        log("Dropped " + std::to_string(dropped) + " out-of-sequence records (" + std::to_string(kept) +
                " remaining)",
            LogCategory::warning);
    }

    if (records.empty()) {
        log("Error: No valid records found in CSV file", LogCategory::error);
        std::optional<std::string> detail;
        if (errorCount > 0) {
            detail = std::to_string(errorCount) + " of " + std::to_string(dataLineCount) +
                     " rows failed to parse.\nFirst error: " + firstError.value_or("");
        }
        throw FrSkyError::noValidRecords(detail);
    }

    std::string modelName = extractModelName(path);

    // Session split at pauses of the gap threshold or more: [first, last)
    // ranges of the kept records, so that each record is moved only once,
    // into its session.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    std::size_t groupStart = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        double gap = records.instant(i) - records.instant(i - 1);
        if (gap >= sessionGapThreshold_) {
            log("Session boundary detected: " + cformat("%.0f", gap) + "s gap at " +
                    records.instant(i).description(),
                LogCategory::info);
            groups.emplace_back(groupStart, i);
            groupStart = i;
        }
    }
    groups.emplace_back(groupStart, records.size());
    const std::size_t keptCount = records.size();

    std::vector<std::pair<std::size_t, std::size_t>> passing;
    std::size_t droppedGroups = 0;
    for (const auto& [first, last] : groups) {
        const std::size_t count = last - first;
        if (static_cast<long long>(count) < minimumSessionRecords_) {
            log("Discarding group with " + std::to_string(count) + " records (minimum: " +
                    std::to_string(minimumSessionRecords_) + ")",
                LogCategory::info);
            ++droppedGroups;
            continue;
        }
        if (count == 0) continue;
        double duration = records.instant(last - 1) - records.instant(first);
        if (duration >= minimumSessionDuration_) {
            passing.emplace_back(first, last);
            continue;
        }
        log("Discarding group with " + cformat("%.1f", duration) + "s duration (minimum: " +
                shortestDecimalText(minimumSessionDuration_) + "s)",
            LogCategory::info);
        ++droppedGroups;
    }
    if (droppedGroups > 0) {
        log("Filtered " + std::to_string(droppedGroups) + " group(s) below minimum thresholds (" +
                std::to_string(minimumSessionRecords_) + " records, " + shortestDecimalText(minimumSessionDuration_) +
                "s duration)",
            LogCategory::info);
    }
    if (passing.empty()) {
        log("Error: No sessions met minimum thresholds", LogCategory::error);
        throw FrSkyError::tooShortForASession(keptCount, minimumSessionRecords_, minimumSessionDuration_);
    }

    std::vector<FrSkySession> sessions;
    sessions.reserve(passing.size());
    for (std::size_t k = 0; k < passing.size(); ++k) {
        FrSkySession session;
        session.sessionNumber = static_cast<int>(k + 1);
        session.modelName = modelName;
        auto [first, last] = passing[k];
        session.baseTimestamp = records.instant(first);
        if (passing.size() == 1 && first == 0 && last == records.size()) {
            session.records = std::move(records);
        } else {
            session.records = records.slice(first, last);
        }
        session.records.shrinkToFit();
        sessions.push_back(std::move(session));
    }
    sessions_ = std::move(sessions);

    log("Created " + std::to_string(sessions_.size()) + " session(s) from " + std::to_string(keptCount) + " records",
        LogCategory::info);
    for (const FrSkySession& session : sessions_) {
        log("  Session " + std::to_string(session.sessionNumber) + ": " + std::to_string(session.records.size()) +
                " records, starts at " + session.baseTimestamp.description(),
            LogCategory::info);
    }
    return sessions_;
}

std::string FrSkyParser::extractModelName(const std::string& path) {
    std::string name = fs::path(path).stem().string();
    // The radios name a log "<model>-<yyyy>-<MM>-<dd>-<HHmmss>"; the same stamp
    // with dashes between hours, minutes and seconds is recognised too.
    for (std::string_view shape : {std::string_view("-DDDD-DD-DD-DD-DD-DD"), std::string_view("-DDDD-DD-DD-DDDDDD")}) {
        if (endsWithDigitStamp(name, shape)) {
            name.resize(name.size() - shape.size());
            break;
        }
    }
    for (char& c : name) {
        if (c == '-') c = ' ';
    }
    std::string trimmed(FrSkyRowDecoder::trimWhitespace(name));
    return trimmed.empty() ? "Unknown Model" : trimmed;
}

}  // namespace veltrana
