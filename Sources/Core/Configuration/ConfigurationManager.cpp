/*
 * Holds the loaded configuration and answers questions about it. Loading first decodes into a
 * separate result and then swaps that in under the mutex, so a decode that throws leaves the
 * current configuration in force. The query methods take a shared pointer to the constant
 * configuration through config() and read it without the lock; a load in the meantime replaces the
 * manager's pointer, not the object they are reading. Without a configuration or the section asked
 * for, they answer with a permissive default or with nothing.
 */
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/FileReading.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/DomainError.hpp"
#include "Core/Support/LetterCase.hpp"

namespace veltrana {
namespace {

// Fills the table at compile time with a name for each value a byte can have. Ids not listed share
// "UNKNOWN", and 0x7F and 0xFF share "RX_TELEM", so a name does not always lead back to a single
// id.
constexpr std::array<std::string_view, 256> makeSensorNames() {
    std::array<std::string_view, 256> names{};
    for (auto& name : names) name = "UNKNOWN";
    names[0x00] = "NULL_SENSOR";
    names[0x01] = "TEMPERATURE";
    names[0x02] = "CURRENT";
    names[0x03] = "POWER_BOX";
    names[0x04] = "VOLTAGE";
    names[0x05] = "FLIGHT_CTRL_STATUS";
    names[0x06] = "RPM";
    names[0x07] = "QOS";
    names[0x08] = "CAPACITY";
    names[0x09] = "VARIO_SIMPLE";
    names[0x0A] = "CROSSFIRE_LINK";
    names[0x0B] = "LAP_TIMER";
    names[0x0C] = "TEXT_GEN";
    names[0x0D] = "VTX";
    names[0x11] = "AIRSPEED";
    names[0x12] = "ALTITUDE";
    names[0x13] = "GFORCE";
    names[0x14] = "ACCELEROMETER";
    names[0x15] = "JETCAT";
    names[0x16] = "GPS_LOC";
    names[0x17] = "GPS_STATS";
    names[0x18] = "RX_MAH";
    names[0x19] = "AS6X_GAIN";
    names[0x1A] = "GYRO";
    names[0x1B] = "ATTMAG";
    names[0x1C] = "AS3X_LEGACY";
    names[0x20] = "ESC";
    names[0x21] = "ESC_V2";
    names[0x22] = "FUEL";
    names[0x24] = "MAH";
    names[0x26] = "GPS_BINARY";
    names[0x27] = "SKYID";
    names[0x28] = "ALPHA6_CHAN";
    names[0x2A] = "BETA6_CHAN";
    names[0x34] = "FP_MAH";
    names[0x35] = "ESC_V2_HS";
    names[0x38] = "G2_AIRSPEED";
    names[0x3A] = "LIPOMON";
    names[0x3B] = "LIPOMON_6";
    names[0x3F] = "LIPOMON_HS";
    names[0x40] = "VARIO_ALTIMETER";
    names[0x41] = "SIMPLE_VARIO_VELO";
    names[0x42] = "SMART_BATTERY";
    names[0x44] = "SMARTBAT_LIMITS";
    names[0x50] = "USER_16SU";
    names[0x52] = "USER_16SU_52";
    names[0x53] = "USER_16SU_53";
    names[0x54] = "USER_16SU_54";
    names[0x55] = "USER_16SU_55";
    names[0x56] = "USER_16SU_56";
    names[0x7A] = "RADIO_INPUT";
    names[0x7B] = "ALT_ZERO";
    names[0x7C] = "SESSION_START";
    names[0x7E] = "STANDARD_TELEM";
    names[0x7F] = "RX_TELEM";
    names[0xFF] = "RX_TELEM";
    return names;
}

// The names are string literals, so views of them stay valid for the whole run.
constexpr std::array<std::string_view, 256> kSensorNames = makeSensorNames();

// Length of the white space (not a line break) that starts `text` at `pos`:
// space, tab and the Unicode space separators, in UTF-8.
std::size_t spaceAt(std::string_view text, std::size_t pos) {
    // Plain char may be signed, and a byte such as 0xC2 would then compare as a negative number
    // and miss the multi-byte tests below.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t left = text.size() - pos;
    // The first byte is read without a check, so `pos` has to lie inside the text; both callers
    // make sure of that.
    const unsigned char c = byte(pos);
    if (c == ' ' || c == '\t') return 1;
    if (c == 0xC2 && left >= 2 && byte(pos + 1) == 0xA0) return 2;  // U+00A0
    // The remaining length is tested before the bytes further on are read, so a character cut off
    // at the end of the text counts as no space.
    if (left < 3) return 0;
    const unsigned char c1 = byte(pos + 1), c2 = byte(pos + 2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                 // U+1680
    // In valid UTF-8 the third byte is at least 0x80, so the upper bound alone selects 0x80 to
    // 0x8A. The line and paragraph separators end in 0xA8 and 0xA9 and do not match.
    if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xAF)) return 3;  // U+2000-U+200A, U+202F
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                 // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                 // U+3000
    return 0;
}

// Tries the widths from the end, since the start of the last character is not known. A width
// counts only if spaceAt reports exactly that many bytes: for text ending in C2 A0, width 1 sees
// A0 alone and gets 0, while width 2 gets 2. `width` is set only when the answer is true.
bool endsWithSpace(std::string_view text, std::size_t& width) {
    for (std::size_t w : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        if (text.size() >= w && spaceAt(text, text.size() - w) == w) {
            width = w;
            return true;
        }
    }
    return false;
}

// Cuts spaces off both ends, one whole character at a time, and leaves those inside alone. The
// result is a view into the caller's text, empty when there was nothing but spaces, and is good
// only as long as that text.
std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty()) {
        std::size_t w = spaceAt(text, 0);
        if (w == 0) break;
        text.remove_prefix(w);
    }
    std::size_t w = 0;
    while (!text.empty() && endsWithSpace(text, w)) text.remove_suffix(w);
    return text;
}

// The destination words of one message type, in order; duplicates are kept.
std::vector<OutputDestination> parseDestinations(std::string_view text) {
    std::vector<OutputDestination> result;
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        // The end has to be tested for: npos + 1 wraps round to 0, and the loop would start over
        // on the same text without end.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // Trimming and folding come before the comparison, so "Console , log_file" gives console
        // and then logFile.
        std::string word = foldCase(trimmedSpaces(piece));
        if (word == "console") {
            result.push_back(OutputDestination::console);
        } else if (word == "output_file") {
            result.push_back(OutputDestination::outputFile);
        } else if (word == "log_file") {
            result.push_back(OutputDestination::logFile);
        } else if (word == "all") {
            result.insert(result.end(),
                          {OutputDestination::console, OutputDestination::outputFile, OutputDestination::logFile});
        }
    }
    // Unknown words are dropped without a message. If no destination is left, as with empty text
    // or just "printer", the messages go to the console rather than nowhere.
    if (result.empty()) result.push_back(OutputDestination::console);
    return result;
}

// Carries the decoder's code and text over into the manager's own error domain, so callers that
// load a configuration meet a DomainError instead of a DecodingError.
[[noreturn]] void throwConfigurationError(const DecodingError& error) {
    const DecodingFailure& failure = error.failure();
    throw DomainError(ConfigurationManager::kErrorDomain, failure.code(), failure.description());
}

}  // namespace

// A byte cannot exceed 255 and the table has 256 entries, so the index needs no check.
std::string_view sensorFilterName(std::uint8_t sensorId) { return kSensorNames[sensorId]; }

// ---- State and loading ----

std::optional<std::string> ConfigurationManager::configPath() const {
    std::lock_guard lock(mutex_);
    return configPath_;
}

// Only the pointer is copied under the lock. The caller's copy keeps that configuration alive
// after a later load or clear, so a method should call this once and answer from the one snapshot.
std::shared_ptr<const UnifiedConfig> ConfigurationManager::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

void ConfigurationManager::setOutputLogger(const std::shared_ptr<OutputLogger>& logger) {
    std::lock_guard lock(mutex_);
    output_ = logger;
}

// The manager does not keep the logger alive: the result is null once its last owner has let go,
// so callers have to test it.
std::shared_ptr<OutputLogger> ConfigurationManager::outputLogger() const {
    std::lock_guard lock(mutex_);
    return output_.lock();
}

// Path and configuration go together under one lock. Snapshots already handed out stay usable, and
// the logger remains set.
void ConfigurationManager::clearConfiguration() {
    std::lock_guard lock(mutex_);
    config_.reset();
    configPath_.reset();
}

// The copy shares the same constant configuration object, so nothing is decoded or duplicated.
// Later loads into this manager do not reach it. The logger is not carried over.
std::shared_ptr<ConfigurationManager> ConfigurationManager::frozenCopy() const {
    auto copy = std::make_shared<ConfigurationManager>();
    std::lock_guard lock(mutex_);
    copy->config_ = config_;
    copy->configPath_ = configPath_;
    return copy;
}

std::vector<std::string> ConfigurationManager::loadConfiguration(const std::string& path) {
    DecodedConfiguration decoded = decodeConfigurationFile(path);
    loadDecodedConfiguration(decoded);
    // A member of a local object is not moved on return by itself, so the move is spelt out to
    // avoid copying the list.
    return std::move(decoded.dropped);
}

std::vector<std::string> ConfigurationManager::loadConfigurationDocument(const OrderedJson& document,
                                                                         const std::optional<std::string>& path) {
    DecodedConfiguration decoded = decodeConfigurationDocument(document, path);
    loadDecodedConfiguration(decoded);
    return std::move(decoded.dropped);
}

// Touches no state of a manager, so a caller can decode first and install later. Errors from
// reading the file pass through unchanged; only decoding errors are rewrapped.
ConfigurationManager::DecodedConfiguration ConfigurationManager::decodeConfigurationFile(const std::string& path) {
    const std::string bytes = readFileBytes(path, kConfigurationFileSizeLimit);
    DecodedConfiguration decoded;
    try {
        decoded.config = std::make_shared<const UnifiedConfig>(UnifiedConfig::decodeText(bytes, &decoded.dropped));
    } catch (const DecodingError& error) {
        throwConfigurationError(error);
    }
    decoded.path = path;
    return decoded;
}

ConfigurationManager::DecodedConfiguration ConfigurationManager::decodeConfigurationDocument(
    const OrderedJson& document, const std::optional<std::string>& path) {
    DecodedConfiguration decoded;
    try {
        decoded.config = std::make_shared<const UnifiedConfig>(UnifiedConfig::decode(document, &decoded.dropped));
    } catch (const DecodingError& error) {
        throwConfigurationError(error);
    }
    // May be empty for a document that came from no file; configPath() then gives nothing once it
    // is loaded.
    decoded.path = path;
    return decoded;
}

void ConfigurationManager::loadDecodedConfiguration(const DecodedConfiguration& decoded) {
    // A result without a configuration is ignored, so the current one stays in force together with
    // its path.
    if (!decoded.config) return;
    std::lock_guard lock(mutex_);
    config_ = decoded.config;
    configPath_ = decoded.path;
}

// ---- Sensor filter and routing ----

bool ConfigurationManager::isSensorEnabled(std::uint8_t sensorId) const {
    auto snapshot = config();
    if (!snapshot || !snapshot->sensorFilter) return true;
    const auto& filter = *snapshot->sensorFilter;
    // The sensor's own entry decides first, then "default", and with neither the sensor is
    // enabled. With "default" off and "ESC" on, ESC passes while RPM, having no entry, does not.
    if (auto it = filter.find(getSensorName(sensorId)); it != filter.end()) return it->second.enabled;
    if (auto it = filter.find("default"); it != filter.end()) return it->second.enabled;
    return true;
}

bool ConfigurationManager::isMessageTypeEnabled(std::string_view messageType) const {
    auto snapshot = config();
    if (!snapshot || !snapshot->outputSettings) return true;
    const auto& types = snapshot->outputSettings->messageTypes;
    auto it = types.find(std::string(messageType));
    // A type the configuration does not list counts as enabled, so leaving one out does not
    // silence it.
    return it == types.end() ? true : it->second.enabled;
}

std::vector<OutputDestination> ConfigurationManager::getDestinations(std::string_view messageType) const {
    auto snapshot = config();
    if (!snapshot || !snapshot->outputSettings) return {OutputDestination::console};
    const auto& types = snapshot->outputSettings->messageTypes;
    auto it = types.find(std::string(messageType));
    // An unlisted type goes to the console, the same answer parseDestinations gives for a text
    // without a known word.
    if (it == types.end()) return {OutputDestination::console};

    return parseDestinations(it->second.destination);
}

std::optional<std::string> ConfigurationManager::getLogFile() const {
    auto snapshot = config();
    if (!snapshot || !snapshot->outputSettings) return std::nullopt;
    return snapshot->outputSettings->logFile;
}

bool ConfigurationManager::isLogFileUsed() const {
    auto snapshot = config();
    if (!snapshot || !snapshot->outputSettings) return false;
    for (const auto& [key, entry] : snapshot->outputSettings->messageTypes) {
        // A disabled type does not count, even when it is routed to "all". Among the enabled ones,
        // a single file destination of either kind settles the answer.
        if (!entry.enabled) continue;
        for (OutputDestination d : parseDestinations(entry.destination)) {
            if (d == OutputDestination::outputFile || d == OutputDestination::logFile) return true;
        }
    }
    return false;
}

std::string ConfigurationManager::getOutputFormat() const {
    auto snapshot = config();
    if (!snapshot || !snapshot->outputSettings) return "text";
    return snapshot->outputSettings->format;
}

// ---- Whole sections ----

std::optional<UnifiedConfig::OrderedSummary> ConfigurationManager::getFinalSummaryConfig() const {
    // Like the other section getters, this returns a copy, so the caller may change or keep it
    // without touching the shared configuration.
    auto snapshot = config();
    return snapshot ? snapshot->finalSummary : std::nullopt;
}

std::optional<UnifiedConfig::CSVSummary> ConfigurationManager::getCSVSummaryConfig() const {
    auto snapshot = config();
    return snapshot ? snapshot->csvSummary : std::nullopt;
}

std::optional<UnifiedConfig::GridDisplay> ConfigurationManager::getGridDisplayConfig() const {
    auto snapshot = config();
    return snapshot ? snapshot->gridDisplay : std::nullopt;
}

std::optional<UnifiedConfig::GraphConfig> ConfigurationManager::getGraphConfig() const {
    auto snapshot = config();
    return snapshot ? snapshot->graphConfig : std::nullopt;
}

std::vector<UnifiedConfig::GraphConfig::GraphSet> ConfigurationManager::getGraphSets() const {
    auto snapshot = config();
    // An empty list stands both for a missing section and for one without sets; getGraphConfig
    // tells the two apart.
    if (!snapshot || !snapshot->graphConfig) return {};
    return snapshot->graphConfig->graphSets;
}

std::optional<std::string> ConfigurationManager::getDefaultGraphSetId() const {
    auto snapshot = config();
    if (!snapshot || !snapshot->graphConfig) return std::nullopt;
    return snapshot->graphConfig->defaultSetId;
}

std::optional<UnifiedConfig::GraphConfig::GraphSet> ConfigurationManager::getGraphSet(std::string_view id) const {
    auto snapshot = config();
    if (!snapshot || !snapshot->graphConfig) return std::nullopt;
    for (const auto& set : snapshot->graphConfig->graphSets) {
        // When two sets share an id, the first in the configured order is returned.
        if (set.id == id) return set;
    }
    return std::nullopt;
}

std::optional<std::int64_t> ConfigurationManager::getLastSelectedSession() const {
    auto snapshot = config();
    return snapshot ? snapshot->lastSelectedSession : std::nullopt;
}

std::optional<std::map<std::string, std::string>> ConfigurationManager::getColumnNames() const {
    auto snapshot = config();
    if (!snapshot) return std::nullopt;
    // The top-level names replace those of the CSV summary as a whole and are not merged with
    // them. A column named only in the CSV summary therefore has no name here once the top-level
    // map exists, even if that map is empty.
    if (snapshot->columnNames) return snapshot->columnNames;
    if (snapshot->csvSummary && snapshot->csvSummary->columnNames) return snapshot->csvSummary->columnNames;
    return std::nullopt;
}

}  // namespace veltrana
