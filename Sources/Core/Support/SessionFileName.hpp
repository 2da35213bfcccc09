#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrana {

// Every file written for one session of a log is called
// "<log name>_session<N>.<extension>", the log's name being its file name
// without the last extension; the library reads the names back to group a
// session's files with their log. The pattern lives here alone.

std::string sessionFileName(std::string_view logName, int sessionNumber, std::string_view extension);

// The session's file for the log at `logPath`, in `folder` (the log's own
// when empty).
std::string sessionFilePath(const std::string& logPath, int sessionNumber, std::string_view extension,
                            const std::string& folder = {});

// A file name without its extension read back as a session's file name.
struct SessionFileStem {
    std::string_view logName;
    // Nothing when the digits run beyond an int.
    std::optional<int> sessionNumber;
    // Whether "_session" is spelt as sessionFileName writes it. The
    // library groups a file with its log whatever the case (a case-blind
    // disk may hand a name back in another), but numbers only the files
    // written so.
    bool writtenCase = false;
};

// Nothing when `stem` does not end in "_session" (in any case) and digits.
std::optional<SessionFileStem> readSessionFileStem(std::string_view stem);

}  // namespace veltrana
