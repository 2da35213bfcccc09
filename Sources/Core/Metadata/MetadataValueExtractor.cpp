/*
 * Looks up a parameter's metadata in a registry and uses it to read one field from a sensor
 * payload, as display text or as a number. The text path reports failure through fixed words such
 * as "N/A" or "NO_METADATA", the numeric path through an empty optional. Parameters with a
 * computed encoding leave the normal route for extractComputedValue, which picks a routine by a
 * word in the formula. The numeric path uses the same routine and parses its text back, so the
 * format of that text matters to both.
 */
#include "Core/Metadata/MetadataValueExtractor.hpp"

#include <charconv>
#include <utility>

namespace veltrana {

// Empty pieces are skipped, so "a.b", ".a.b" and "a..b" all give a and b, while "a", "a.b.c" and
// the empty name give nothing.
std::optional<RegistryKeyParts> splitRegistryKey(std::string_view internalName) {
    std::string_view pieces[2];
    std::size_t count = 0;
    std::size_t start = 0;
    // The comparison includes size() so that a last piece without a dot is handled like the
    // others; setting start past stop then ends the loop.
    while (start <= internalName.size()) {
        std::size_t stop = internalName.find('.', start);
        if (stop == std::string_view::npos) stop = internalName.size();
        if (stop > start) {
            if (count == 2) return std::nullopt;
            pieces[count++] = internalName.substr(start, stop - start);
        }
        start = stop + 1;
    }
    if (count != 2) return std::nullopt;
    return RegistryKeyParts{pieces[0], pieces[1]};
}

MetadataValueExtractor::MetadataValueExtractor() : registry_(ParameterRegistryManager::applicationShared()) {}

MetadataValueExtractor::MetadataValueExtractor(std::shared_ptr<const ParameterRegistryManager> registry)
    : registry_(std::move(registry)) {}

std::string MetadataValueExtractor::extractValue(const SensorPayload& payload, std::string_view sensor,
                                                 std::string_view field, const ExtractionContext* context) const {
    // A missing registry is treated like an unknown parameter.
    const ParameterMetadata* metadata = registry_ ? registry_->getMetadata(sensor, field) : nullptr;
    if (!metadata) return "NO_METADATA";
    if (metadata->encoding.isComputed()) return extractComputedValue(payload, *metadata, context);
    std::optional<RawValue> raw = metadata->extractRawValue(payload);
    if (!raw) return "N/A";
    // The raw value goes on without an isInvalid check here, unlike in extractNumericValue, which
    // makes that check itself.
    return metadata->format(raw);
}

std::string MetadataValueExtractor::extractValue(const SensorPayload& payload, std::string_view internalName,
                                                 const ExtractionContext* context) const {
    std::optional<RegistryKeyParts> parts = splitRegistryKey(internalName);
    if (!parts) return "INVALID_NAME";
    return extractValue(payload, parts->sensor, parts->field, context);
}

std::optional<double> MetadataValueExtractor::extractNumericValue(const SensorPayload& payload,
                                                                  std::string_view sensor, std::string_view field,
                                                                  const ExtractionContext* context) const {
    const ParameterMetadata* metadata = registry_ ? registry_->getMetadata(sensor, field) : nullptr;
    if (!metadata) return std::nullopt;
    if (metadata->encoding.isComputed()) {
        // Only the first word of the text counts: "600 rpm" gives 600. The result therefore has no
        // more digits than the display shows.
        const std::string text = extractComputedValue(payload, *metadata, context);
        const std::size_t begin = text.find_first_not_of(' ');
        if (begin == std::string::npos) return std::nullopt;
        std::size_t end = text.find(' ', begin);
        if (end == std::string::npos) end = text.size();
        double value = 0.0;
        const char* first = text.data() + begin;
        const char* last = text.data() + end;
        auto [ptr, ec] = std::from_chars(first, last, value);
        // The whole word must be a number. "N/A" and "UNKNOWN_FORMULA" fail at the first
        // character, and a unit attached without a space, as in "600rpm", stops the parse early;
        // both give nothing.
        if (ec != std::errc() || ptr != last) return std::nullopt;
        return value;
    }
    std::optional<RawValue> raw = metadata->extractRawValue(payload);
    if (!raw) return std::nullopt;
    // A marker for an invalid reading has to be caught before decode, which would otherwise turn
    // it into a plausible number.
    if (metadata->isInvalid(*raw)) return std::nullopt;
    return metadata->encoding.decode(*raw);
}

std::optional<double> MetadataValueExtractor::extractNumericValue(const SensorPayload& payload,
                                                                  std::string_view internalName,
                                                                  const ExtractionContext* context) const {
    std::optional<RegistryKeyParts> parts = splitRegistryKey(internalName);
    if (!parts) return std::nullopt;
    return extractNumericValue(payload, parts->sensor, parts->field, context);
}

std::string MetadataValueExtractor::extractComputedValue(const SensorPayload& payload,
                                                         const ParameterMetadata& metadata,
                                                         const ExtractionContext* context) const {
    const auto* computed = std::get_if<ParameterEncoding::Computed>(&metadata.encoding.value);
    // An encoding that holds no formula gives an empty text, which matches neither word and ends
    // as "UNKNOWN_FORMULA".
    const std::string_view formula = computed ? std::string_view(computed->formula) : std::string_view();
    // The formula is only recognised, never evaluated.
    if (formula.find("motorPoles") != std::string_view::npos) return extractRPM(payload, metadata, context);
    if (formula.find("altitudeHigh") != std::string_view::npos) return "NEEDS_IMPLEMENTATION";
    return "UNKNOWN_FORMULA";
}

std::string MetadataValueExtractor::extractRPM(const SensorPayload& payload, const ParameterMetadata& metadata,
                                               const ExtractionContext* context) const {
    std::optional<RawValue> raw = metadata.extractRawValue(payload);
    if (!raw) return "N/A";
    if (metadata.isInvalid(*raw)) return "N/A";
    // The pole count comes only from the caller's context. Refusing values below 1 also keeps zero
    // out of the divisor further down.
    if (!context || !context->motorPoles || *context->motorPoles < 1) return "N/A";
    // Empty when the raw value has no numeric form.
    std::optional<double> value = rawNumericValue(*raw);
    if (!value) return "N/A";
    // The raw field is the speed ÷ 10 before the pole correction; no encoding factor applies.
    const double speed = *value * 10.0 / (static_cast<double>(*context->motorPoles) / 2.0);
    return formatPhysicalValue(speed, metadata.displayPrecision, metadata.displayUnit);
}

}  // namespace veltrana
