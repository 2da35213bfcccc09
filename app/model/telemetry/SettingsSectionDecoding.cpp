#include "model/telemetry/SettingsSectionDecoding.hpp"

namespace veltrana::app {
namespace {

template <class Section>
std::optional<Section> decodeWrappedSection(const OrderedJson& document, std::string_view key)
{
    const JsonNode root(document);
    root.requireObject();
    std::optional<JsonNode> member = root.optional(key);
    if (!member) return std::nullopt;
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

}  // namespace veltrana::app
