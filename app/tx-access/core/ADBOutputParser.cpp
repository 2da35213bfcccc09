#include "ADBOutputParser.hpp"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

#include <limits>

namespace veltrana::app {
namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

using Fields = QVarLengthArray<QStringView, 16>;

// Fields separated by runs of spaces or tabs.
Fields splitFields(QStringView line)
{
    Fields fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && isBlank(line[i])) ++i;
        const qsizetype start = i;
        while (i < n && !isBlank(line[i])) ++i;
        if (i > start) fields.append(line.sliced(start, i - start));
    }
    return fields;
}

// An optional sign then decimal digits only, within 64 bits.
std::optional<qint64> signedDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulate negatively so that the most negative value still fits.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        if (value < (minimum + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == minimum) return std::nullopt;
        value = -value;
    }
    return value;
}

template <typename Visit>
void forEachLine(const QString& output, Visit visit)
{
    QStringView rest(output);
    while (!rest.isEmpty()) {
        const qsizetype feed = rest.indexOf(u'\n');
        const QStringView line = feed < 0 ? rest : rest.first(feed);
        visit(line);
        if (feed < 0) break;
        rest = rest.sliced(feed + 1);
    }
}

const QString noSuchFile = QStringLiteral("No such file or directory");
const QString permissionDeniedText = QStringLiteral("Permission denied");

}  // namespace

QList<ADBDevice> parseDeviceListing(const QString& output)
{
    QList<ADBDevice> devices;
    forEachLine(output, [&](QStringView rawLine) {
        const QStringView line = trimmedBlanks(rawLine);
        if (line.isEmpty() || line.startsWith(u"List of") || line.startsWith(u'*')) return;
        const Fields fields = splitFields(line);
        if (fields.size() < 2) return;
        ADBDevice device;
        device.serial = fields[0].toString();
        device.state = fields[1].toString();
        for (const QStringView field : fields) {
            if (field.startsWith(u"model:")) {
                device.displayName = field.toString().remove(QStringLiteral("model:"));
                break;
            }
        }
        devices.append(std::move(device));
    });
    return devices;
}

std::optional<ADBFileEntry> parseListEntry(QStringView line)
{
    const Fields fields = splitFields(line);
    if (fields.size() < 7) return std::nullopt;

    ADBFileEntry entry;
    entry.isDirectory = fields[0].startsWith(u'd');
    entry.isSymlink = fields[0].startsWith(u'l');

    // Toybox prints "mode links owner group size ..."; older listings leave
    // out the link count, which moves the size one field to the left.
    std::optional<qint64> size = signedDecimal(fields[4]);
    if (!size) size = signedDecimal(fields[3]);
    if (!size) return std::nullopt;
    entry.size = *size;

    qsizetype nameStart;
    if (fields.size() > 7 && fields[5].contains(u'-') && fields[6].contains(u':')) {
        entry.dateModified = fields[5].toString() + u' ' + fields[6].toString();
        nameStart = 7;
    } else if (fields[4].contains(u'-') && fields[5].contains(u':')) {
        entry.dateModified = fields[4].toString() + u' ' + fields[5].toString();
        nameStart = 6;
    } else {
        nameStart = fields.size() - 1;
    }

    for (qsizetype i = nameStart; i < fields.size(); ++i) {
        if (i > nameStart) entry.name += u' ';
        entry.name += fields[i];
    }
    if (entry.name == u"." || entry.name == u"..") return std::nullopt;
    return entry;
}

QList<ADBFileEntry> parseListing(const QString& output)
{
    QList<ADBFileEntry> entries;
    // A name holding a line break goes on over the next lines, which read as
    // no entry: they belong to the name before, so the file is still listed
    // (and named when it is passed over) instead of vanishing.
    bool continuesName = false;
    forEachLine(output, [&](QStringView rawLine) {
        const QStringView line = trimmedBlanks(rawLine);
        if (!continuesName && (line.isEmpty() || line.startsWith(u"total"))) return;
        // The tool's own complaints (on the same stream with old shells)
        // continue no name.
        if (line.endsWith(u" .") || line.endsWith(u" ..") || line.startsWith(u"ls: ")) {
            continuesName = false;
            return;
        }
        if (auto entry = parseListEntry(line)) {
            entries.append(std::move(*entry));
            continuesName = true;
        } else if (continuesName && !entries.isEmpty()) {
            entries.last().name += u'\n' + rawLine.toString();
        }
    });
    return entries;
}

QList<ADBFileEntry> listingFromOutput(const QString& output, const QString& remotePath)
{
    if (output.contains(noSuchFile)) throw ADBError::fileNotFound(remotePath);
    if (output.contains(permissionDeniedText)) throw ADBError::permissionDenied(remotePath);
    return parseListing(output);
}

std::optional<ADBFileEntry> fileInfoFromOutput(const QString& output, const QString& remotePath)
{
    if (output.contains(noSuchFile)) return std::nullopt;
    std::optional<QStringView> firstLine;
    forEachLine(output, [&](QStringView rawLine) {
        const QStringView line = trimmedBlanks(rawLine);
        if (firstLine || line.trimmed().isEmpty() || line.startsWith(u"total")) return;
        firstLine = line;
    });
    if (firstLine) {
        if (auto entry = parseListEntry(*firstLine)) return entry;
    }
    if (output.contains(permissionDeniedText)) throw ADBError::permissionDenied(remotePath);
    throw ADBError::commandFailed(output.trimmed());
}

namespace {

// The words of one output line that are the tool's own: the names it quotes ('...' or "...") are
// taken out, a line reporting files moved ("<path>: 1 file pulled, 0 skipped. ...") keeps only what
// follows its path, and a progress line ("[ 42%] <path>") has none. A file named
// "failed_flight.TLM" is then never read as the tool saying it failed.
QString toolWordsOf(QStringView line)
{
    static const QRegularExpression movedCount(QStringLiteral(R"(: \d+ files? (pulled|pushed))"));
    static const QRegularExpression progress(QStringLiteral(R"(^\[\s*\d+%\])"));
    static const QRegularExpression quoted(QStringLiteral(R"('[^']*'|"[^"]*")"));
    QString words = line.trimmed().toString();
    if (progress.match(words).hasMatch()) return {};
    if (const auto moved = movedCount.match(words); moved.hasMatch()) words = words.mid(moved.capturedStart());
    words.remove(quoted);
    return words;
}

}  // namespace

QString transferFailureLine(const QString& output)
{
    static const std::array<QStringView, 3> failureWords{u"error", u"failed", u"does not exist"};
    QString failure;
    forEachLine(output, [&](QStringView rawLine) {
        if (!failure.isEmpty()) return;
        const QString words = toolWordsOf(rawLine);
        if (std::any_of(failureWords.begin(), failureWords.end(),
                        [&](QStringView word) { return words.contains(word); }))
            failure = rawLine.trimmed().toString();
    });
    return failure;
}

QString quoteRemotePathForShell(const QString& remotePath)
{
    const bool plain = !remotePath.isEmpty() && std::all_of(remotePath.begin(), remotePath.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' ||
               u == u'_' || u == u'/' || u == u'+' || u == u'-';
    });
    if (plain) return remotePath;
    QString quoted = remotePath;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

}  // namespace veltrana::app
