/*
 * Looks up a parameter's metadata through a registry manager and derives encoded values, markers,
 * factors and display settings from it. The methods taking a sensor and a field all go through
 * lookup, where a null manager, an unloaded registry and an unknown parameter become the same
 * nullptr. The overloads taking one internal name split it with splitRegistryKey and pass the
 * parts to those methods, so both forms give the same answers.
 */
#include "Core/Metadata/ParserMetadataHelper.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "Core/Metadata/MetadataValueExtractor.hpp"

namespace veltrana {

namespace {

// Joins the parts into one buffer so that the line goes out in a single fwrite; parts left at
// their default add nothing. The extra 1 in the reserved size is for the newline.
void printLine(std::string_view a, std::string_view b, std::string_view c = {}, std::string_view d = {}) {
    std::string line;
    line.reserve(a.size() + b.size() + c.size() + d.size() + 1);
    line.append(a).append(b).append(c).append(d).append(1, '\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

// The first use of the shared manager loads the registry, so constructing a helper may read files
// and print load messages.
ParserMetadataHelper::ParserMetadataHelper() : registry_(ParameterRegistryManager::engineShared()) {}

ParserMetadataHelper::ParserMetadataHelper(std::shared_ptr<const ParameterRegistryManager> registry)
    : registry_(std::move(registry)) {}

// Accepts a null registry_, which the explicit constructor lets through.
const ParameterMetadata* ParserMetadataHelper::lookup(std::string_view sensor, std::string_view field) const {
    return registry_ ? registry_->getMetadata(sensor, field) : nullptr;
}

std::optional<double> ParserMetadataHelper::encodeValue(double physical, std::string_view sensor,
                                                        std::string_view field) const {
    if (const ParameterMetadata* metadata = lookup(sensor, field)) return metadata->encoding.encode(physical);
    printLine("[ParserMetadataHelper] No metadata found for ", sensor, ".", field);
    return std::nullopt;
}

// A key that does not split prints its own message here. One that splits but is unknown prints the
// "No metadata" line of the other overload, so each failure gives one line.
std::optional<double> ParserMetadataHelper::encodeValue(double physical, std::string_view internalName) const {
    std::optional<RegistryKeyParts> parts = splitRegistryKey(internalName);
    if (!parts) {
        printLine("[ParserMetadataHelper] Invalid internal name: ", internalName);
        return std::nullopt;
    }
    return encodeValue(physical, parts->sensor, parts->field);
}

std::optional<EncodingInfo> ParserMetadataHelper::getEncodingInfo(std::string_view sensor,
                                                                   std::string_view field) const {
    const ParameterMetadata* metadata = lookup(sensor, field);
    if (!metadata) return std::nullopt;
    EncodingInfo info{metadata->encoding, metadata->storageType, std::nullopt};
    // The markers are held per type, and only the one matching storageType is taken. A parameter
    // stored as int16 that has just a uint16 marker therefore gets no invalidMarker.
    if (const auto& m = metadata->invalidMarkers) {
        switch (metadata->storageType) {
            case ParameterDataType::uint8: if (m->uint8) info.invalidMarker = *m->uint8; break;
            case ParameterDataType::uint16: if (m->uint16) info.invalidMarker = *m->uint16; break;
            case ParameterDataType::uint32: if (m->uint32) info.invalidMarker = *m->uint32; break;
            case ParameterDataType::int8: if (m->int8) info.invalidMarker = *m->int8; break;
            case ParameterDataType::int16: if (m->int16) info.invalidMarker = *m->int16; break;
            case ParameterDataType::int32: if (m->int32) info.invalidMarker = *m->int32; break;
            // Storage types without an alternative in InvalidMarkerValue keep the marker absent.
            default: break;
        }
    }
    return info;
}

std::optional<EncodingInfo> ParserMetadataHelper::getEncodingInfo(std::string_view internalName) const {
    std::optional<RegistryKeyParts> parts = splitRegistryKey(internalName);
    if (!parts) return std::nullopt;
    return getEncodingInfo(parts->sensor, parts->field);
}

// Only the Scaled and OffsetScaled encodings carry a factor; for others get_if gives null and the
// result is absent, just as for an unknown parameter. Callers cannot tell the two cases apart, and
// must not read absence as a factor of 1.
std::optional<double> ParserMetadataHelper::getScaleFactor(std::string_view sensor, std::string_view field) const {
    const ParameterMetadata* metadata = lookup(sensor, field);
    if (!metadata) return std::nullopt;
    if (const auto* s = std::get_if<ParameterEncoding::Scaled>(&metadata->encoding.value)) return s->factor;
    if (const auto* os = std::get_if<ParameterEncoding::OffsetScaled>(&metadata->encoding.value)) return os->factor;
    return std::nullopt;
}

// Mirrors getScaleFactor for the Offset and OffsetScaled encodings: a purely Scaled parameter has
// a factor but no offset here, and the result is absent, not 0.
std::optional<double> ParserMetadataHelper::getOffset(std::string_view sensor, std::string_view field) const {
    const ParameterMetadata* metadata = lookup(sensor, field);
    if (!metadata) return std::nullopt;
    if (const auto* o = std::get_if<ParameterEncoding::Offset>(&metadata->encoding.value)) return o->value;
    if (const auto* os = std::get_if<ParameterEncoding::OffsetScaled>(&metadata->encoding.value)) return os->offset;
    return std::nullopt;
}

std::optional<PhysicalUnit> ParserMetadataHelper::getDisplayUnit(std::string_view sensor,
                                                                 std::string_view field) const {
    const ParameterMetadata* metadata = lookup(sensor, field);
    if (!metadata) return std::nullopt;
    return metadata->displayUnit;
}

std::optional<std::int64_t> ParserMetadataHelper::getDisplayPrecision(std::string_view sensor,
                                                                      std::string_view field) const {
    const ParameterMetadata* metadata = lookup(sensor, field);
    if (!metadata) return std::nullopt;
    // Passed on as the registry holds it; no range is checked here.
    return metadata->displayPrecision;
}

}  // namespace veltrana
