/*
 * Turns a sync manifest into compact JSON bytes and back, working in memory without touching the
 * disk. Encoding writes dates as plain numbers through secondsSinceReferenceDate and decoding
 * reverses them through dateFromReferenceSeconds, so both must use the same epoch. Decoding reads
 * members through small helpers that answer nothing for a missing key as well as for a wrong type.
 * A required member without an answer fails the whole manifest, so the caller gets a complete one
 * or none.
 */
#include "SyncManifest.hpp"

#include <nlohmann/json.hpp>


#include <cmath>

namespace veltrana::app {
namespace {

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr qint64 referenceDateUnixSeconds = 978307200;

std::optional<QString> textMember(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

std::optional<double> numberMember(const nlohmann::json& object, const char* key)
{
    // Whole numbers pass as well: a date that falls on a full second may be stored as 5 instead of
    // 5.0.
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<qint64> integerMember(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    // A number with a fraction part is refused even when it is whole, so 12 is accepted and 12.0
    // is not.
    if (found->is_number_integer()) return found->get<qint64>();
    return std::nullopt;
}

}  // namespace

double secondsSinceReferenceDate(const QDateTime& date)
{
    // The subtraction is done in whole milliseconds and the fraction made last: 1.5 s after the
    // reference date gives 978307201500 - 978307200000 = 1500, so 1.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceDateUnixSeconds * 1000) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Rounded, not truncated: a product that lands just below a whole millisecond would otherwise
    // come back one millisecond early and no longer equal the date that was encoded.
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0)) + referenceDateUnixSeconds * 1000;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

QByteArray encodeSyncManifest(const SyncManifest& manifest)
{
    // The ordered variant keeps the keys in the order they are added here; the plain json type
    // would sort them by name.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["deviceSerial"] = manifest.deviceSerial.toStdString();
    if (manifest.lastSyncDate) document["lastSyncDate"] = secondsSinceReferenceDate(*manifest.lastSyncDate);
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const SyncManifest::SyncedFile& file : manifest.files) {
        files.push_back({
            {"remotePath", file.remotePath.toStdString()},
            {"localFileName", file.localFileName.toStdString()},
            {"remoteSize", file.remoteSize},
            {"remoteDateModified", file.remoteDateModified.toStdString()},
            {"syncDate", secondsSinceReferenceDate(file.syncDate)},
        });
    }
    document["files"] = std::move(files);
    // Names come from the transmitter and need not be valid UTF-8 after a
    // lossy decode; replacing bad bytes keeps the manifest writable.
    return QByteArray::fromStdString(document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<SyncManifest> decodeSyncManifest(const QByteArray& json)
{
    // With no callback and exceptions switched off, malformed text yields a discarded value, which
    // the object check below turns away.
    const nlohmann::json document = nlohmann::json::parse(json.constData(), json.constData() + json.size(), nullptr,
                                                          false);
    if (!document.is_object()) return std::nullopt;
    SyncManifest manifest;
    const std::optional<QString> serial = textMember(document, "deviceSerial");
    const auto files = document.find("files");
    if (!serial || files == document.end() || !files->is_array()) return std::nullopt;
    manifest.deviceSerial = *serial;
    // Absent and unusable are told apart: without the key the manifest has no last sync date, but
    // a null or a text under it fails the decode.
    if (document.contains("lastSyncDate")) {
        const std::optional<double> last = numberMember(document, "lastSyncDate");
        if (!last) return std::nullopt;
        manifest.lastSyncDate = dateFromReferenceSeconds(*last);
    }
    manifest.files.reserve(static_cast<qsizetype>(files->size()));
    for (const nlohmann::json& entry : *files) {
        if (!entry.is_object()) return std::nullopt;
        const std::optional<QString> remotePath = textMember(entry, "remotePath");
        const std::optional<QString> localFileName = textMember(entry, "localFileName");
        const std::optional<qint64> remoteSize = integerMember(entry, "remoteSize");
        const std::optional<QString> remoteDate = textMember(entry, "remoteDateModified");
        const std::optional<double> syncDate = numberMember(entry, "syncDate");
        if (!remotePath || !localFileName || !remoteSize || !remoteDate || !syncDate) return std::nullopt;
        manifest.files.append({*remotePath, *localFileName, *remoteSize, *remoteDate,
                               dateFromReferenceSeconds(*syncDate)});
    }
    return manifest;
}

}  // namespace veltrana::app
