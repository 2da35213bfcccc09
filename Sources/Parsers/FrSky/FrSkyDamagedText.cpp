/*
 * Finds the bytes of a log line that are not UTF-8 and settles what they cost: a header cell is
 * renamed or cleaned, a data row is kept or refused, and a warning sums up the losses.
 * sequenceLength is the shared test of damage; a walk that goes on past a damaged byte steps over
 * that byte alone, so each one is judged separately. Header repair tries damagedNameMatch first
 * and falls back to withReplacementCharacters. DamagedLines stands apart and only records what its
 * caller decided.
 */
#include "Parsers/FrSky/FrSkyDamagedText.hpp"

#include <cstdint>

namespace veltrana::frsky {
namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the byte
// there starts none (the same rules as isValidUTF8: no overlong forms, no
// surrogates, nothing past U+10FFFF).
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    // Read as unsigned, since a plain char may be signed and bytes from 0x80 up would then compare
    // as negative.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    // The caller keeps i below the size, so the subtraction cannot wrap; a sequence cut off by the
    // end of the text counts as damage.
    if (text.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    // Two-byte forms need no such check: the lowest lead, 0xC2, already gives 0x80.
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return n;
}

}  // namespace

std::string withReplacementCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is passed, so a cut-off character such as E2 82 becomes two
            // replacement characters, and good text right after the damage is not swallowed.
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

namespace {

bool sameLetter(char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameLetter(a[i], b[i])) return false;
    }
    return true;
}

bool wellFormed(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Whether `candidate` fits the cell with its damaged bytes marked in
// `damaged`: changed in place when `inserted` is false, put in when true.
bool fits(std::string_view cell, const std::vector<bool>& damaged, std::string_view candidate, bool inserted) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (damaged[i] && inserted) continue;
        if (k >= candidate.size()) return false;
        if (!damaged[i] && !sameLetter(cell[i], candidate[k])) return false;
        ++k;
    }
    // Letters left over in the candidate mean that it is longer than the cell allows.
    return k == candidate.size();
}

}  // namespace

std::optional<std::string> damagedNameMatch(std::string_view cell, const std::vector<std::string>& candidates) {
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
    // Marked after the trimming, so that the flags share the cell's indices.
    std::vector<bool> damaged(cell.size(), false);
    for (std::size_t i = 0; i < cell.size();) {
        const std::size_t n = sequenceLength(cell, i);
        if (n == 0) damaged[i] = true;
        i += n == 0 ? 1 : n;
    }
    std::optional<std::string> match;
    for (const std::string& candidate : candidates) {
        // Both readings count for every candidate, so a name fitting as a changed byte and another
        // fitting as an inserted one make the cell ambiguous.
        if (!fits(cell, damaged, candidate, false) && !fits(cell, damaged, candidate, true)) continue;
        // Names differing only in letter case are one column's.
        if (match && !sameName(*match, candidate)) return std::nullopt;
        if (!match) match = candidate;
    }
    return match;
}

RepairedHeader repairedHeaderLine(std::string_view header, const std::vector<std::string>& candidates) {
    RepairedHeader repaired;
    std::size_t start = 0;
    for (std::size_t column = 0;; ++column) {
        const std::size_t comma = header.find(',', start);
        // With no comma left, npos as the length takes the rest of the line; a line ending in a
        // comma thus yields a last, empty cell.
        const std::string_view cell = header.substr(start, comma == std::string_view::npos ? comma : comma - start);
        // Later cells start at 1 or beyond, even after an empty first cell, so only the first goes
        // without a comma.
        if (start > 0) repaired.line += ',';
        if (wellFormed(cell)) {
            repaired.line += cell;
        } else {
            const std::optional<std::string> name = damagedNameMatch(cell, candidates);
            repaired.damagedColumns.emplace_back(column, name ? *name : withReplacementCharacters(cell));
            repaired.line += repaired.damagedColumns.back().second;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return repaired;
}

bool damageSparesRow(std::string_view line, std::size_t cellCount, const std::vector<bool>& read) {
    std::size_t cell = 0;
    std::size_t run = 0;  // damaged bytes in a row
    for (std::size_t i = 0; i < line.size();) {
        // A comma is itself a well-formed byte, so it also ends a damaged stretch below.
        if (line[i] == ',') ++cell;
        const std::size_t n = sequenceLength(line, i);
        if (n > 0) {
            run = 0;
            i += n;
            continue;
        }
        // One character is at most four bytes: a longer stretch is no
        // damaged character.
        if (++run > 4) return false;
        // Damage in a cell beyond the flags given is treated as damage in a cell that is read.
        if (cell >= read.size() || read[cell]) return false;
        ++i;
    }
    return cell + 1 == cellCount;
}

void DamagedLines::add(std::size_t lineNumber, bool rowLost) {
    ++count_;
    if (rowLost) ++rowsLost_;
    // The counts go on after the list is full: 25 lines added leave 20 listed, and warning() ends
    // the list with " and 5 more".
    if (lines_.size() < kListedLines) lines_.push_back({lineNumber, rowLost});
}

std::string DamagedLines::warning() const {
    std::string text = "Warning: Bytes that are not UTF-8 text on " + std::to_string(count_) + " line(s): ";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(lines_[i].number);
        if (lines_[i].number == 1) {
            text += " (the header)";
        } else {
            text += lines_[i].rowLost ? " (row left out)" : " (in columns not read: row kept)";
        }
    }
    if (count_ > lines_.size()) text += " and " + std::to_string(count_ - lines_.size()) + " more";
    text += "; " + std::to_string(rowsLost_) + " row(s) left out";
    return text;
}

}  // namespace veltrana::frsky
