/*
 * Writes and reads back the names of per-session files around one shared mark. The reader works
 * from the end of the stem: trailing digits first, then the mark before them, and what remains is
 * the log's name, which may itself contain the mark.
 */
#include "Core/Support/SessionFileName.hpp"

#include <charconv>
#include <filesystem>

#include "Core/Support/LetterCase.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

constexpr std::string_view kSessionMark = "_session";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string sessionFileName(std::string_view logName, int sessionNumber, std::string_view extension) {
    std::string name(logName);
    name += kSessionMark;
    name += std::to_string(sessionNumber);
    name += '.';
    name += extension;
    return name;
}

std::string sessionFilePath(const std::string& logPath, int sessionNumber, std::string_view extension,
                            const std::string& folder) {
    const fs::path log(logPath);
    const fs::path where = folder.empty() ? log.parent_path() : fs::path(folder);
    return (where / sessionFileName(log.stem().string(), sessionNumber, extension)).string();
}

std::optional<SessionFileStem> readSessionFileStem(std::string_view stem) {
    // Ends as the index of the first trailing digit: for "flight_session12" it goes from 16 to 14,
    // and the mark then starts at 6.
    std::size_t digits = stem.size();
    while (digits > 0 && isDigit(stem[digits - 1])) --digits;
    // The length test also keeps the unsigned subtraction below from wrapping.
    if (digits == stem.size() || digits < kSessionMark.size()) return std::nullopt;
    const std::size_t mark = digits - kSessionMark.size();
    const std::string_view spelt = stem.substr(mark, kSessionMark.size());
    if (!equalsIgnoringCase(spelt, kSessionMark)) return std::nullopt;
    // logName is a view into the caller's text and is valid only as long as that text.
    SessionFileStem read{stem.substr(0, mark), std::nullopt, spelt == kSessionMark};
    int number = 0;
    const char* end = stem.data() + stem.size();
    const auto [stop, error] = std::from_chars(stem.data() + digits, end, number);
    if (error == std::errc() && stop == end) read.sessionNumber = number;
    return read;
}

}  // namespace veltrana
