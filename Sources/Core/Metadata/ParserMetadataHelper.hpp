#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "Core/Metadata/ParameterRegistryManager.hpp"

namespace veltrana {

// An invalid marker in its storage type's width and signedness.
using InvalidMarkerValue =
    std::variant<std::uint8_t, std::uint16_t, std::uint32_t, std::int8_t, std::int16_t, std::int32_t>;

struct EncodingInfo {
    ParameterEncoding encoding;
    ParameterDataType storageType = ParameterDataType::uint16;
    // The marker of the parameter's own storage type, when it has one.
    std::optional<InvalidMarkerValue> invalidMarker;

    bool operator==(const EncodingInfo&) const = default;
};

// The registry's encoding rules in the readers' direction: from a physical
// value to the raw value a payload record stores. Results are not rounded,
// clamped or converted to the storage type; the caller rounds when it needs
// the stored integer.
//
// The two encodeValue operations print "[ParserMetadataHelper] ..." lines on
// standard output when the parameter is missing or the key is malformed;
// every other operation answers absent silently.
class ParserMetadataHelper {
public:
    // Bound to the engine's shared registry manager (the readers' side).
    ParserMetadataHelper();
    explicit ParserMetadataHelper(std::shared_ptr<const ParameterRegistryManager> registry);

    std::optional<double> encodeValue(double physical, std::string_view sensor, std::string_view field) const;
    std::optional<double> encodeValue(double physical, std::string_view internalName) const;

    std::optional<EncodingInfo> getEncodingInfo(std::string_view sensor, std::string_view field) const;
    std::optional<EncodingInfo> getEncodingInfo(std::string_view internalName) const;

    std::optional<double> getScaleFactor(std::string_view sensor, std::string_view field) const;
    std::optional<double> getOffset(std::string_view sensor, std::string_view field) const;
    std::optional<PhysicalUnit> getDisplayUnit(std::string_view sensor, std::string_view field) const;
    std::optional<std::int64_t> getDisplayPrecision(std::string_view sensor, std::string_view field) const;

    const std::shared_ptr<const ParameterRegistryManager>& registry() const { return registry_; }

private:
    const ParameterMetadata* lookup(std::string_view sensor, std::string_view field) const;

    std::shared_ptr<const ParameterRegistryManager> registry_;
};

}  // namespace veltrana
