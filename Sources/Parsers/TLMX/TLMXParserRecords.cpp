/*
 * Turns element events into sessions. startElement opens a session or adds a sensor's record to
 * the open one; endElement reads an element's collected text into the model fields and moves a
 * closed session to sessions_. Records are either built from their attributes or copied from
 * preparedRecords_ by position, so sensor elements must arrive in the order the prepared records
 * were made.
 */
#include "Parsers/TLMX/TLMXParser.hpp"

#include <climits>
#include <stdexcept>

#include "Core/Support/WallClock.hpp"
#include "Parsers/TLMX/TLMXParserEvents.hpp"
#include "Parsers/TLMX/TLMXText.hpp"

// The reader's rules for what the elements make: sessions, their records,
// and the model's name, type and bind information.

namespace veltrana {

// Key letter case matters, and the first of duplicate keys wins. The view points into the
// attributes' text and lives no longer than it.
std::optional<std::string_view> tlmx::attributeOf(AttributePairs attributes, std::string_view key) {
    for (const auto& [n, v] : attributes) {
        if (n == key) return v;
    }
    return std::nullopt;
}

// A missing type or timestamp gives plain nothing; a timestamp that is there but does not read
// also sets timeless. The flag is never cleared here, so the caller starts it at false.
std::optional<tlmx::RecordIdentity> tlmx::recordIdentity(std::string_view name, AttributePairs attributes,
                                                         bool* timeless) {
    if (name != "sensor") return std::nullopt;
    const auto type = attributeOf(attributes, "type");
    const auto timestamp = type ? attributeOf(attributes, "timestamp") : std::nullopt;
    if (!timestamp) return std::nullopt;
    const std::optional<std::uint32_t> ticks = TLMXRecords::ticksOf(*timestamp);
    if (!ticks) {
        if (timeless) *timeless = true;
        return std::nullopt;
    }
    return RecordIdentity{*type, *ticks};
}

// Nothing means there are no prepared records. Running past the end throws, because positions and
// elements then no longer match.
std::optional<std::size_t> TLMXParser::nextPreparedRecord() {
    if (!preparedRecords_) return std::nullopt;
    if (nextPrepared_ >= preparedRecords_->size()) throw std::logic_error("more sensor elements than prepared records");
    return nextPrepared_++;
}

void TLMXParser::keepPreparedRecord() {
    currentElementContent_.clear();
    const std::optional<std::size_t> prepared = nextPreparedRecord();
    if (!prepared) throw std::logic_error("a prepared record's element outside the halves");
    // A sensor outside any session is dropped.
    if (currentSession_) currentSession_->compactRecords.keepCopy(*preparedRecords_, *prepared);
}

void TLMXParser::startElement(std::string_view name, AttributeList attributes) {
    currentElementContent_.clear();
    auto attribute = [&](std::string_view key) { return tlmx::attributeOf(attributes, key); };

    // rootSeen_ is set even when the attribute is missing, so a sourceWritten on a later element
    // is ignored.
    if (!rootSeen_) {
        rootSeen_ = true;
        if (auto written = attribute("sourceWritten")) sourceWritten_ = parseISO8601(*written);
    }
    if (name == "sessions") {
        insideSessionIndex_ = true;
    } else if (name == "session") {
        if (insideSessionIndex_) return;  // the index repeats what the session blocks hold
        TLMXSession session;
        if (auto id = attribute("id")) session.id = keptText(*id);
        if (auto number = attribute("number")) {
            // Session numbers are ints throughout the telemetry interfaces;
            // a number beyond them reads like any other unusable number.
            if (auto value = tlmx::parseDecimalInteger(*number, INT_MIN, INT_MAX)) {
                session.number = static_cast<int>(*value);
            }
        }
        currentSession_ = std::move(session);  // a session still open is dropped
        return;
    }
    bool timeless = false;
    if (const std::optional<tlmx::RecordIdentity> record = tlmx::recordIdentity(name, attributes, &timeless)) {
        // Taken before the session check: a dropped sensor still uses up its prepared record, or
        // the next sensor would copy the wrong one.
        const std::optional<std::size_t> prepared = nextPreparedRecord();
        // A sensor outside any session is dropped; no need to rebuild its payload.
        if (!currentSession_) return;
        TLMXRecords& records = currentSession_->compactRecords;
        if (prepared) {
            records.keepCopy(*preparedRecords_, *prepared);
        } else {
            records.appendAt(record->type, record->ticks, attributes, elementAttributes_);
        }
        if (keepElementTexts_) {
            // Refilled here because the prepared path does not touch elementAttributes_.
            TLMXRecords::otherAttributes(attributes, elementAttributes_);
            currentSession_->records.emplace_back(std::string(record->type),
                                                  std::string(*tlmx::attributeOf(attributes, "timestamp")),
                                                  elementAttributes_);
        }
    } else if (timeless && currentSession_) {
        // Such a sensor takes no prepared position, so preparedRecords_ must not hold one for it.
        ++recordsWithoutTime_;
    }
}

void TLMXParser::endElement(std::string_view name) {
    const std::string_view text = tlmx::trimWhitespace(currentElementContent_, true);
    if (name == "sessions") {
        insideSessionIndex_ = false;
    } else if (name == "session") {
        // Entries of the session index close here too and must not end anything.
        if (!insideSessionIndex_ && currentSession_) {
            currentSession_->compactRecords.finish();
            sessions_.push_back(std::move(*currentSession_));
            // A moved-from optional still holds a value; without the reset, later elements would
            // write into the session already handed over.
            currentSession_.reset();
        }
    } else if (currentSession_) {
        if (name == "model") {
            currentSession_->modelName = keptText(text, currentElementCut_);
        } else if (name == "modelType") {
            currentSession_->modelType = keptText(text, currentElementCut_);
        } else if (name == "bindInfo") {
            currentSession_->bindInfo = keptText(text, currentElementCut_);
        }
    }
    currentElementContent_.clear();
    // Reset with the text, so one cut text does not mark the next.
    currentElementCut_ = false;
}

// A text cut while it was collected and shortened again here counts once in textsCut_.
std::string TLMXParser::keptText(std::string_view text, bool cut) {
    const std::string_view kept = tlmx::keptText(text);
    if (cut || kept.size() < text.size()) ++textsCut_;
    return std::string(kept);
}


}  // namespace veltrana
