#include "Parsers/TLMX/TLMXParser.hpp"

#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"

#include <expat.h>
#include <strings.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "Core/Support/BatchPipe.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/LargePages.hpp"
#include "Core/Support/WallClock.hpp"
#include "Parsers/TLMX/TLMXScan.hpp"
#include "Parsers/TLMX/TLMXParserEvents.hpp"
#include "Parsers/TLMX/TLMXSplit.hpp"
#include "Parsers/TLMX/TLMXText.hpp"

namespace veltrana {

namespace {

// From this size a document is read as two halves side by side, when it
// is plain enough to (readInHalves).
constexpr std::uint64_t kHalvesFrom = std::uint64_t{1} << 20;
// Each half's thread makes its records ready as it reads; the first half's
// events are built as they come, the second half's only after them: the
// first half is made the larger, so that both are built about together.
constexpr double kFirstHalfShare = 0.58;

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Expat's memory: blocks from a megabyte up are mappings of their own, grown
// in place of being copied and given back to the system when freed. The
// buffer holding a token of megabytes and the copy of its value grow by
// doubling; taken from the heap, the smaller steps they leave behind would
// stay resident, and the read would take several times the token.
struct alignas(16) ExpatBlock {
    std::size_t size;
    bool mapped;
};
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

void* expatAllocate(std::size_t size) {
    ExpatBlock* block = nullptr;
    if (size >= kMappedFrom) {
        void* mapping = ::mmap(nullptr, size + sizeof(ExpatBlock), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                               -1, 0);
        if (mapping == MAP_FAILED) return nullptr;
        block = static_cast<ExpatBlock*>(mapping);
    } else {
        block = static_cast<ExpatBlock*>(std::malloc(size + sizeof(ExpatBlock)));
        if (!block) return nullptr;
    }
    block->size = size;
    block->mapped = size >= kMappedFrom;
    return block + 1;
}

void expatFree(void* data) {
    if (!data) return;
    ExpatBlock* block = static_cast<ExpatBlock*>(data) - 1;
    if (block->mapped) {
        ::munmap(block, block->size + sizeof(ExpatBlock));
    } else {
        std::free(block);
    }
}

void* expatReallocate(void* data, std::size_t size) {
    if (!data) return expatAllocate(size);
    ExpatBlock* block = static_cast<ExpatBlock*>(data) - 1;
    if (block->mapped == (size >= kMappedFrom)) {
        void* moved = block->mapped ? ::mremap(block, block->size + sizeof(ExpatBlock), size + sizeof(ExpatBlock),
                                               MREMAP_MAYMOVE)
                                    : std::realloc(block, size + sizeof(ExpatBlock));
        if (moved == MAP_FAILED || !moved) return nullptr;
        block = static_cast<ExpatBlock*>(moved);
        block->size = size;
        return block + 1;
    }
    void* copy = expatAllocate(size);
    if (!copy) return nullptr;
    std::memcpy(copy, data, std::min(size, block->size));
    expatFree(data);
    return copy;
}

constexpr XML_Memory_Handling_Suite kExpatMemory{expatAllocate, expatReallocate, expatFree};

std::unique_ptr<XML_ParserStruct, ParserFree> createExpatParser() {
    return std::unique_ptr<XML_ParserStruct, ParserFree>(XML_ParserCreate_MM(nullptr, &kExpatMemory, nullptr));
}

// Bytes kept whole in large pages: the events of half a document wait
// here without a page fault every 4 KiB, and growing never copies them.
class EventSpool {
public:
    EventSpool() = default;
    EventSpool(const EventSpool&) = delete;
    EventSpool& operator=(const EventSpool&) = delete;
    ~EventSpool() { unmapLargePages(data_, capacity_); }

    void append(std::string_view bytes) {
        if (bytes.size() > capacity_ - size_) {
            const std::size_t grown = largePagesFor(std::max(size_ + bytes.size(), 2 * capacity_));
            data_ = static_cast<char*>(mapLargePages(grown, data_, capacity_));
            capacity_ = grown;
        }
        std::memcpy(data_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    std::string_view bytes() const { return {data_, size_}; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace

TLMXParser::TLMXParser(std::shared_ptr<OutputLogger> output, std::shared_ptr<ConfigurationManager> configManager)
    : output_(std::move(output)), configManager_(std::move(configManager)) {}

TLMXParser::~TLMXParser() = default;

void TLMXParser::configureExpatReader(XML_ParserStruct* parser, ExpatGlue& glue) {
    glue.parser = parser;
    XML_SetUserData(parser, &glue);
    XML_SetElementHandler(parser, &ExpatGlue::onStart, &ExpatGlue::onEnd);
    XML_SetCharacterDataHandler(parser, &ExpatGlue::onText);
    XML_SetExternalEntityRefHandler(parser, &ExpatGlue::onExternalEntity);
    XML_SetSkippedEntityHandler(parser, &ExpatGlue::onSkippedEntity);
    XML_SetXmlDeclHandler(parser, &ExpatGlue::onDeclaration);
    XML_SetStartDoctypeDeclHandler(parser, &ExpatGlue::onDocumentType);
#ifdef XML_DTD
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    // Entity expansion may not make the document more than 100 times its
    // size once past a few megabytes (a tiny file cannot expand into
    // gigabytes of text).
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 100.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 4ull * 1024 * 1024);
#endif
#endif
}

// Kept whole: one open and two ways to read (in halves, whole) sharing one roll-back of the reader's state.
const std::vector<TLMXSession>& TLMXParser::parse(const std::string& path) {
    output_->log("Opening TLMX file: " + path, LogCategory::info);

    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw TLMXError::fileNotFound();
    ReadFileHandle file(nullptr, &std::fclose);
    std::uint64_t size = 0;
    try {
        file = openRegularFile(path, UINT64_MAX, &size);
    } catch (const FileSystemError&) {
        // A device or FIFO is refused with its own reason; what cannot be
        // opened at all keeps the reader's own error.
        if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) throw;
        throw TLMXError::fileNotFound();
    }
    // Filler after the document (a failed card copy) is left unread: a
    // document cut by it fails as any cut document does.
    const std::uint64_t toRead =
        measureLog(::fileno(file.get()), size, [&](const std::string& warning) {
            output_->log(warning, LogCategory::warning);
        }).stopAt;

    // A failed read leaves the reader as it was before the call.
    const std::size_t sessionsBefore = sessions_.size();
    const std::size_t recordsWithoutTimeBefore = recordsWithoutTime_;
    const std::size_t textsCutBefore = textsCut_;
    const std::size_t namesCutBefore = namesCut_;
    const std::size_t attributesLeftOutBefore = attributesLeftOut_;
    rootSeen_ = false;
    sourceWritten_.reset();
    auto rollBack = [&] {
        sessions_.erase(sessions_.begin() + static_cast<std::ptrdiff_t>(sessionsBefore), sessions_.end());
        currentSession_.reset();
        currentElementContent_.clear();
        insideSessionIndex_ = false;
        rootSeen_ = false;
        sourceWritten_.reset();
        recordsWithoutTime_ = recordsWithoutTimeBefore;
        textsCut_ = textsCutBefore;
        namesCut_ = namesCutBefore;
        attributesLeftOut_ = attributesLeftOutBefore;
        currentElementCut_ = false;
    };
    bool read = false;
    lastReadInHalves_ = false;
    lastScannedElements_ = 0;
    // The halves end where the file ended when it was measured.
    const std::uint64_t length = std::min(size, toRead);
    if (length >= kHalvesFrom) {
        try {
            read = readInHalves(::fileno(file.get()), length);
        } catch (...) {
            // Whatever went wrong with the halves (the document's own
            // fault included) is met again, and described, by the one read.
            read = false;
        }
        if (!read) {
            rollBack();
            lastScannedElements_ = 0;
        }
        lastReadInHalves_ = read;
    }
    // A document refused once bytes of its long values were left out is
    // read again as it is: the bytes left out would move the line and
    // column its error names.
    for (const bool leaveOut : {leaveOutLongValues_, false}) {
        if (read) break;
        try {
            readWhole(file.get(), toRead, leaveOut);
            read = true;
        } catch (const TLMXError&) {
            rollBack();
            if (!lastLeftOut_) throw;
            lastScannedElements_ = 0;
            std::rewind(file.get());
        } catch (...) {
            rollBack();
            throw;
        }
    }

    if (recordsWithoutTime_ > recordsWithoutTimeBefore) {
        output_->log("Skipped " + std::to_string(recordsWithoutTime_ - recordsWithoutTimeBefore) +
                         " TLMX record(s) whose timestamp gives no time",
                     LogCategory::warning);
    }
    if (textsCut_ > textsCutBefore) {
        output_->log("Cut " + std::to_string(textsCut_ - textsCutBefore) + " TLMX text(s) longer than " +
                         std::to_string(tlmx::kLongestText) + " bytes to their first " +
                         std::to_string(tlmx::kLongestText),
                     LogCategory::warning);
    }
    if (namesCut_ > namesCutBefore) {
        output_->log("Cut " + std::to_string(namesCut_ - namesCutBefore) + " TLMX name(s) longer than " +
                         std::to_string(tlmx::kLongestText) + " bytes to their first " +
                         std::to_string(tlmx::kLongestText),
                     LogCategory::warning);
    }
    if (attributesLeftOut_ > attributesLeftOutBefore) {
        output_->log("Left out " + std::to_string(attributesLeftOut_ - attributesLeftOutBefore) +
                         " TLMX attribute(s) past the first " + std::to_string(tlmx::kMostAttributesRead) +
                         " of an element",
                     LogCategory::warning);
    }
    output_->log("Successfully parsed " + std::to_string(sessions_.size()) + " session(s) from TLMX",
                 LogCategory::info);
    return sessions_;
}

void TLMXParser::readWhole(std::FILE* file, std::uint64_t toRead, bool leaveOut) {
    lastLeftOut_ = false;
    std::unique_ptr<XML_ParserStruct, ParserFree> parser = createExpatParser();
    if (!parser) throw TLMXError::parseError("Unknown XML parsing error");
    ExpatGlue glue(*this);
    glue.mayLeaveOut = leaveOut;
    configureExpatReader(parser.get(), glue);
    // Expat reads on a thread of its own while this one builds the
    // sessions from its events, in the order they came.
    auto read = [&](const std::function<bool(EventBatch&)>& pass) {
        glue.pass = pass;
        std::uint64_t readSoFar = 0;
        for (bool last = false; !last;) {
            readSoFar += glue.feedNext(toRead - readSoFar, last, [&](char* into, std::size_t want) {
                const std::size_t count = std::fread(into, 1, want, file);
                if (std::ferror(file)) throw TLMXError::parseError("the file could not be read");
                if (readSoFar == 0 && !tlmx::asciiCompatibleStart({into, count})) glue.scan = glue.mayLeaveOut = false;
                return count;
            });
        }
        glue.parse({}, true);
        if (!glue.batch.empty()) pass(glue.batch);
    };
    ExpatGlue builder(*this);
    try {
        runPipelined<EventBatch>(read, [&](const EventBatch& events) { builder.build(events.bytes()); });
    } catch (...) {
        lastLeftOut_ = glue.filter.dropped() > 0 || glue.filter.refused();
        throw;
    }
    textsCut_ += glue.valuesCut;
    namesCut_ += glue.namesCut;
    attributesLeftOut_ += glue.attributesLeftOutInAll();
}

void TLMXParser::readHalf(int fd, std::uint64_t from, std::uint64_t to, const std::string& before,
                          const std::string& after, ExpatGlue& glue) {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser = createExpatParser();
    if (!parser) throw TLMXError::parseError("Unknown XML parsing error");
    configureExpatReader(parser.get(), glue);
    glue.bounded = true;
    glue.keptFrom = static_cast<XML_Index>(before.size());
    glue.keptUntil = static_cast<XML_Index>(before.size() + (to - from));
    glue.parse(before, false);
    for (std::uint64_t at = from; at < to;) {
        bool last = false;
        at += glue.feedNext(to - at, last, [&](char* into, std::size_t want) {
            const std::size_t count = readAt(fd, into, want, at);
            if (count < want) throw TLMXError::parseError("the file could not be read");
            return count;
        });
    }
    glue.parse(after, true);
    if (!glue.batch.empty()) glue.hand();
    if (glue.builderStopped) throw std::runtime_error("the read was abandoned");
}

bool TLMXParser::readInHalves(int fd, std::uint64_t toRead) {
    const std::optional<std::vector<std::string>> enclosing = tlmx::enclosingFirstSensor(fd, toRead);
    if (!enclosing || enclosing->empty()) return false;
    const std::optional<std::uint64_t> split = tlmx::recordStartPast(fd, toRead, kFirstHalfShare);
    if (!split) return false;
    // Each half reads as a document of its own: the first closed, the second
    // opened, by the elements enclosing the first sensor. Both parse cleanly
    // only when those enclose the record at the split too (a split in a
    // comment or a section of character data leaves the first half open).
    std::string opening;
    std::string closing;
    for (const std::string& name : *enclosing) opening += "<" + name + ">";
    for (auto name = enclosing->rbegin(); name != enclosing->rend(); ++name) closing += "</" + *name + ">";

    // Both halves make their records ready as they read them. The second
    // half's events wait, whole, until the first half is built.
    EventSpool later;
    TLMXRecords prepared;
    std::atomic<bool> abandoned = false;
    bool secondRead = false;
    // What each half cut or left out: its texts, names and attributes.
    std::array<std::size_t, 3> firstCuts{};
    std::array<std::size_t, 3> secondCuts{};
    const auto cutsOf = [](const ExpatGlue& glue) {
        return std::array<std::size_t, 3>{glue.valuesCut, glue.namesCut, glue.attributesLeftOutInAll()};
    };
    std::thread second;
    try {
        second = std::thread([&] {
            try {
                ExpatGlue glue(*this, ExpatGlue::Mode::records);
                glue.records = &prepared;
                glue.pass = [&](EventBatch& batch) {
                    later.append(batch.bytes());
                    batch.clear();
                    return !abandoned.load();
                };
                readHalf(fd, *split, toRead, opening, "", glue);
                secondCuts = cutsOf(glue);
                secondRead = true;
            } catch (...) {
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    ExpatGlue builder(*this);
    try {
        runPipelined<EventBatch>(
            [&](const std::function<bool(EventBatch&)>& pass) {
                ExpatGlue glue(*this, ExpatGlue::Mode::records);
                glue.pass = pass;
                readHalf(fd, 0, *split, "", closing, glue);
                firstCuts = cutsOf(glue);
            },
            [&](const EventBatch& events) { builder.build(events.bytes(), events.records); });
    } catch (...) {
        abandoned = true;
        second.join();
        throw;
    }
    second.join();
    if (!secondRead) throw TLMXError::parseError("the second half did not read on its own");
    builder.build(later.bytes(), prepared);
    textsCut_ += firstCuts[0] + secondCuts[0];
    namesCut_ += firstCuts[1] + secondCuts[1];
    attributesLeftOut_ += firstCuts[2] + secondCuts[2];
    return true;
}

}  // namespace veltrana
