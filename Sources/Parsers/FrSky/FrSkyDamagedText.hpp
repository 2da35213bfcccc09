#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Bytes of a FrSky log that are not UTF-8 text: a bit flipped on the card,
// a byte put in by a torn write, a flash block erased to 0xFF. They cost
// the line they stand on, never the log: a row whose damage lies only in
// cells the reader does not read is kept whole, any other is left out. The
// header is the one line that cannot be left out: a damaged column name
// that can only be one of the mapping's names is read as that name, any
// other with each such byte as U+FFFD, so that no message, per-log file or
// export carries the raw bytes.
namespace veltrana::frsky {

// The text with every byte that is not part of a well-formed UTF-8
// sequence replaced by U+FFFD.
std::string withReplacementCharacters(std::string_view text);

// A damaged header line read as its column names: a cell with bytes that
// are not UTF-8 takes the name of the one candidate among `candidates`
// that it can only be (see damagedNameMatch), else its text with each such
// byte as U+FFFD. The cells keep their places, joined by commas again.
struct RepairedHeader {
    std::string line;
    std::vector<std::pair<std::size_t, std::string>> damagedColumns;  // 0-based place, name read
};
RepairedHeader repairedHeaderLine(std::string_view header, const std::vector<std::string>& candidates);

// The candidate a damaged cell stands for: equal to it, ASCII letter case
// ignored and the white space around the cell left out, at every byte that
// is UTF-8, and either as long as the cell (bytes changed, a flipped bit)
// or as long as what is left of it without the damaged bytes (bytes put
// in). Nothing when no candidate fits, or more than one different name.
std::optional<std::string> damagedNameMatch(std::string_view cell, const std::vector<std::string>& candidates);

// Whether a data line with such bytes can keep its row: it has `cellCount`
// cells and its damage lies only in cells `read` says the reader does not
// read, each damaged stretch no longer than one character (a longer one is
// an erased block or a torn write, which joins what is left of two lines
// into one: the cells around it belong to different moments).
bool damageSparesRow(std::string_view line, std::size_t cellCount, const std::vector<bool>& read);

// The damaged lines of one reading and what each cost, told in one warning.
class DamagedLines {
public:
    void add(std::size_t lineNumber, bool rowLost);
    bool empty() const { return lines_.empty(); }
    std::size_t rowsLost() const { return rowsLost_; }
    // "Warning: Bytes that are not UTF-8 text on 2 line(s): 57 (row left
    // out), 90 (in columns not read: row kept); 1 row(s) left out"; the
    // first kListedLines lines are named, the rest counted. Line 1 is the
    // header: "1 (the header)".
    std::string warning() const;
    static constexpr std::size_t kListedLines = 20;

private:
    struct Line {
        std::size_t number;
        bool rowLost;
    };
    std::vector<Line> lines_;  // the first kListedLines
    std::size_t count_ = 0;
    std::size_t rowsLost_ = 0;
};

}  // namespace veltrana::frsky
