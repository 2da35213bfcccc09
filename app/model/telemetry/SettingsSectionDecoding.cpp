/*
 * Converts a settings section wrapped under its own key to a typed record and back. Both wrappers
 * decode through one shared template, so they treat absent and faulty members alike.
 */
#include "model/telemetry/SettingsSectionDecoding.hpp"

#include <nlohmann/json.hpp>

#include "Core/Configuration/InheritedSections.hpp"

namespace veltrana::app {
namespace {

template <class Section>
std::optional<Section> decodeWrappedSection(const OrderedJson& document, std::string_view key)
{
    const JsonNode root(document);
    root.requireObject();
    std::optional<JsonNode> member = root.optional(key);
    if (!member) return std::nullopt;
    // Checked after the absent case, so {"gridDisplay": 5} throws instead of passing for a missing
    // section.
    member->requireObject();
    return Section::decode(*member);
}

}  // namespace

GridDisplayDecodingWrapper GridDisplayDecodingWrapper::decode(const OrderedJson& document)
{
    return {decodeWrappedSection<UnifiedConfig::GridDisplay>(document, "gridDisplay")};
}

OrderedJson GridDisplayDecodingWrapper::encode() const
{
    OrderedJson json = OrderedJson::object();
    // An absent record leaves the key out, so decoding the result gives an absent record again.
    if (gridDisplay) json["gridDisplay"] = gridDisplay->encode();
    return json;
}

GraphConfigDecodingWrapper GraphConfigDecodingWrapper::decode(const OrderedJson& document)
{
    return {decodeWrappedSection<UnifiedConfig::GraphConfig>(document, "graphConfig")};
}

OrderedJson GraphConfigDecodingWrapper::encode() const
{
    OrderedJson json = OrderedJson::object();
    if (graphConfig) json["graphConfig"] = graphConfig->encode();
    return json;
}

std::optional<OrderedJson> usableSection(const ResolvedSection& resolved)
{
    // The presence test has to come first, since the marker test dereferences the JSON.
    if (!resolved.json || isMarkedInherited(*resolved.json)) return std::nullopt;
    return resolved.json;
}

QString resolvedFromLine(const char* loader, ConfigLevel level)
{
    return QStringLiteral("[Hierarchy] %1: resolved from %2").arg(QLatin1String(loader), configLevelName(level));
}

}  // namespace veltrana::app
