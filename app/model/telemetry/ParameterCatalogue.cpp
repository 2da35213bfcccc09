/*
 * Looks parameters up in the universal mapping, whose entries are keyed by friendly name and carry
 * an internal name, a category and a description. Each free function fetches the mapping through
 * readUniversalMappingFile, walks or searches its "mappings" object and copies what it finds into
 * Qt strings, so results do not depend on the JSON afterwards. An entry without the text a lookup
 * needs is passed over, and a mapping that cannot be used gives an empty result instead of an
 * exception. The TelemetrySettingsPages members at the end only forward to these functions.
 */
#include "model/telemetry/ParameterCatalogue.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Core/Configuration/UniversalMappingFile.hpp"
#include "model/support/NameCase.hpp"
#include "model/telemetry/TelemetrySettingsPages.hpp"

namespace veltrana::app {
namespace {

// These traces go to the process's standard output, never to the console.
void printCatalogueTrace(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    // The explicit length writes the whole text even if it holds a NUL character, and the flush
    // below makes the line appear at once when output goes to a pipe.
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Null when the member is missing or not a string, and also when the entry is not an object, since
// find then returns end(). The pointer refers into the entry, so the parsed file has to stay alive
// while it is used.
const std::string* catalogueText(const OrderedJson& entry, const char* key)
{
    auto member = entry.find(key);
    return member != entry.end() && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

QString catalogueQString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::optional<QString> friendlyNameForInternalName(const QString& internalName)
{
    const QString tag = QStringLiteral("getFriendlyName: ");
    const QString warning = QStringLiteral("\u26A0\uFE0F ") + tag;
    const UniversalMappingFile file = readUniversalMappingFile();
    switch (file.status) {
    case UniversalMappingFile::Status::notFound:
        printCatalogueTrace(warning + QStringLiteral("UniversalMapping.json not found in bundle"));
        return std::nullopt;
    case UniversalMappingFile::Status::unreadable:
    case UniversalMappingFile::Status::invalidJson:
        printCatalogueTrace(warning + QStringLiteral("Error reading UniversalMapping.json: ") +
                            catalogueQString(file.problem));
        return std::nullopt;
    case UniversalMappingFile::Status::parsed: break;
    }
    // A file can parse as JSON and still offer no mappings, hence a separate trace for that case.
    const OrderedJson* mappings = file.mappings();
    if (!mappings) {
        printCatalogueTrace(warning + QStringLiteral("Failed to parse UniversalMapping.json"));
        return std::nullopt;
    }

    for (const auto& entry : mappings->items()) {
        if (entry.value().empty()) continue;
        const std::string* candidate = catalogueText(entry.value(), "internalName");
        // The first entry that matches wins; later ones with the same internal name are never
        // reached.
        if (!candidate || !sameNameIgnoringCase(catalogueQString(*candidate), internalName)) continue;
        const QString friendlyName = catalogueQString(entry.key());
        printCatalogueTrace(QStringLiteral("\u2705 ") + tag + QStringLiteral("'") + internalName +
                            QStringLiteral("' -> '") + friendlyName + QStringLiteral("'"));
        return friendlyName;
    }
    printCatalogueTrace(warning + QStringLiteral("No mapping found for '") + internalName + QStringLiteral("'"));
    return std::nullopt;
}

std::optional<QString> descriptionForFriendlyName(const QString& friendlyName)
{
    const UniversalMappingFile file = readUniversalMappingFile();
    const OrderedJson* mappings = file.mappings();
    if (!mappings) return std::nullopt;
    // The key must match exactly, including case, unlike the internal name above. Failures here
    // leave no trace line.
    auto entry = mappings->find(friendlyName.toStdString());
    if (entry == mappings->end()) return std::nullopt;
    const std::string* description = catalogueText(*entry, "description");
    if (!description) return std::nullopt;
    return catalogueQString(*description);
}

ParameterCatalogue parametersByCategory()
{
    ParameterCatalogue catalogue;
    const UniversalMappingFile file = readUniversalMappingFile();
    const OrderedJson* mappings = file.mappings();
    if (!mappings) return catalogue;
    for (const auto& entry : mappings->items()) {
        if (entry.value().empty()) continue;
        const std::string* category = catalogueText(entry.value(), "category");
        const std::string* internalName = catalogueText(entry.value(), "internalName");
        const std::string* description = catalogueText(entry.value(), "description");
        // All three texts must be present, though they may be empty: an entry with a category and
        // an internal name but no description is left out.
        if (!category || !internalName || !description) continue;
        // Categories are grouped by exact spelling, so "Motor" and "motor" would form two lists.
        catalogue[catalogueQString(*category)].push_back(ParameterInfo{
            catalogueQString(entry.key()), catalogueQString(*category), catalogueQString(*internalName),
            catalogueQString(*description)});
    }
    // By Unicode scalar value: compare the UTF-32 forms, not QString's UTF-16
    // units (which order characters beyond the basic plane wrongly).
    for (auto& [category, parameters] : catalogue) {
        // Upper case sorts before lower case, "B" (66) before "a" (97). U+FF21 comes before
        // U+1F600 here, whereas UTF-16 would compare FF21 with the surrogate D83D and reverse
        // them.
        std::stable_sort(parameters.begin(), parameters.end(), [](const ParameterInfo& a, const ParameterInfo& b) {
            return a.friendlyName.toUcs4() < b.friendlyName.toUcs4();
        });
    }
    return catalogue;
}

}  // namespace veltrana::app

// The view model's face of the catalogue, as the settings pages call it.

namespace veltrana::app {

std::optional<QString> TelemetrySettingsPages::getFriendlyName(const QString& internalName) const
{
    return friendlyNameForInternalName(internalName);
}

std::optional<QString> TelemetrySettingsPages::getDescription(const QString& friendlyName) const
{
    return descriptionForFriendlyName(friendlyName);
}

ParameterCatalogue TelemetrySettingsPages::getParametersByCategory() const { return parametersByCategory(); }

}  // namespace veltrana::app
