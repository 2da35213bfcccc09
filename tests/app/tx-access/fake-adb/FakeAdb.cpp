// A stand-in for the adb tool, driven by a state folder named in FAKE_ADB_DIR:
//   devices.txt, version.txt   printed by `devices -l` and `version`
//   device/<serial>/...        the files of each connected device
//   shell-v1                   present: a failing `ls` answers on stdout with exit 0
//   fail/<name>, partial/<name> present: copying that file fails, or stops halfway
//   short/<name>               present: copying that file stops halfway yet reports success
//   sleep                      seconds to wait before answering
//   calls.log                  written here: start, end and argv of every call
// The shell line is never run: it is split as a POSIX shell would, and any
// unquoted shell operator is logged as INJECTION (exit 99).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set once by main before the first log line; the helpers below find their knobs and files through
// it.
fs::path stateDir;

// Keeps a call on one log line with one field per argument: a tab inside an argument is written as
// backslash and t, so it does not split the field.
std::string escapedForLog(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // Doubling the backslash keeps a real backslash followed by t distinct from an escaped
        // tab.
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

void logLine(const std::string& line)
{
    const fs::path log = stateDir / "calls.log";
    // Several fakes may run at once. Append mode puts each write at the current end, and sending
    // the line with its newline in one write keeps it from mixing with another.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Every call that logged a start and ran to its end leaves through here; one killed while it
// sleeps has a start line but no end line.
[[noreturn]] void finish(int status)
{
    logLine("end\t" + std::to_string(::getpid()) + "\t" + std::to_string(status));
    std::cout.flush();
    std::cerr.flush();
    std::exit(status);
}

// Nothing means the file could not be opened, while an empty file gives an empty string; callers
// use the difference to fall back to default text.
std::optional<std::string> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Splits a shell line as a POSIX shell would; nothing when it holds an
// operator or an expansion outside single quotes.
std::optional<std::vector<std::string>> splitShellWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    // Tracked apart from the word's text so that an empty pair of quotes still counts as a word.
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\'') {
            const size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) return std::nullopt;
            // Everything up to the next single quote is literal, so 'a;b' yields a;b. Quoted
            // pieces join their neighbours: 'it'\''s' becomes the one word it's.
            word += line.substr(i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == '"') {
            inWord = true;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // A shell still expands these two inside double quotes, so the line is refused.
                if (line[i] == '$' || line[i] == '`') return std::nullopt;
                // Within double quotes a backslash escapes just these characters; before any other
                // it stays in the word.
                if (line[i] == '\\' && i + 1 < line.size() && std::strchr("\\\"$`\n", line[i + 1])) ++i;
                word += line[i];
            }
            // The loop ran off the end without a closing quote.
            if (i >= line.size()) return std::nullopt;
        } else if (c == '\\') {
            if (i + 1 < line.size()) word += line[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            // A run of blanks ends one word and adds no empty ones.
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (std::strchr(";|&$<>()`", c)) {
            return std::nullopt;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to end it.
    if (inWord) words.push_back(word);
    return words;
}

// relative_path drops the leading slash. Joining an absolute path would discard deviceRoot and
// reach into the real file system. For device TX1, /sdcard/a.tlm becomes device/TX1/sdcard/a.tlm.
fs::path onDevice(const fs::path& deviceRoot, const std::string& remote)
{
    return deviceRoot / fs::path(remote).relative_path();
}

// Uses UTC, so listings do not change with the machine's time zone.
std::string timeText(std::time_t when)
{
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

std::string listingLine(const fs::path& path, const std::string& shownName)
{
    struct stat info {};
    // lstat looks at a link itself, so it can be shown with its target. A path that cannot be read
    // gives an empty string and so adds no line.
    if (::lstat(path.c_str(), &info) != 0) return {};
    std::string mode = "-rw-rw----";
    std::string suffix;
    if (S_ISDIR(info.st_mode)) {
        mode = "drwxrwx--x";
    } else if (S_ISLNK(info.st_mode)) {
        mode = "lrwxrwxrwx";
        suffix = " -> " + fs::read_symlink(path).string();
    }
    // Folders get a fixed size, because the real one depends on the file system.
    const long long size = S_ISDIR(info.st_mode) ? 4096 : static_cast<long long>(info.st_size);
    return mode + " 1 u0_a1 media_rw " + std::to_string(size) + " " + timeText(info.st_mtime) + " " + shownName +
           suffix + "\n";
}

int runList(const fs::path& deviceRoot, const std::string& remote)
{
    const fs::path path = onDevice(deviceRoot, remote);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        const std::string message = "ls: " + remote + ": No such file or directory\n";
        // In this mode the exit status says nothing, so the caller has to recognise the failure
        // from the text.
        if (fs::exists(stateDir / "shell-v1")) {
            std::cout << message;
            return 0;
        }
        std::cerr << message;
        return 1;
    }
    // A single file is shown under the full path that was asked for, while entries of a folder
    // show just their names. A link to a folder also ends here, since lstat does not follow it.
    if (!S_ISDIR(info.st_mode)) {
        std::cout << listingLine(path, remote);
        return 0;
    }
    std::string lines = listingLine(path, ".") + listingLine(path.parent_path(), "..");
    // A made-up count, 8 plus 8 for each entry: three entries give "total 32".
    long long blocks = 8;
    // The iterator promises no order, so the lines come unsorted.
    for (const auto& entry : fs::directory_iterator(path)) {
        lines += listingLine(entry.path(), entry.path().filename().string());
        blocks += 8;
    }
    std::cout << "total " << blocks << "\n" << lines;
    return 0;
}

// Copies `from` to `to` (into it when it is a folder) as the tool would,
// honouring the fail/ and partial/ knobs of the file's name.
int copyFile(const fs::path& from, fs::path to, const std::string& shownFrom, const std::string& shownTo,
             bool keepTime, const char* verb)
{
    // `to` is a copy, so it can be extended here while messages still show the path the caller
    // gave.
    if (fs::is_directory(to)) to /= from.filename();
    const std::string name = from.filename().string();
    // Tested before the target is opened, so a file already there stays untouched.
    if (fs::exists(stateDir / "fail" / name)) {
        std::cerr << "adb: error: failed to copy '" << shownFrom << "' to '" << shownTo
                  << "': remote couldn't create file: Permission denied\n";
        return 1;
    }
    const std::string content = readFile(from).value_or("");
    const bool partial = fs::exists(stateDir / "partial" / name);
    const bool cutShort = partial || fs::exists(stateDir / "short" / name);
    // Truncates at once: after a partial copy the old target is gone and half of the new content
    // stands in its place.
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "adb: error: cannot create '" << to.string() << "': " << std::strerror(errno) << "\n";
        return 1;
    }
    // The half is rounded down, so 5 bytes leave 2.
    out.write(content.data(), static_cast<std::streamsize>(cutShort ? content.size() / 2 : content.size()));
    out.close();
    // A short copy goes past this point, reports the full byte count and returns 0; the caller can
    // notice it by comparing sizes.
    if (partial) {
        std::cerr << "adb: error: failed to copy '" << shownFrom << "' to '" << shownTo
                  << "': connection reset by peer\n";
        return 1;
    }
    // Has to follow close(), because a later flush would set the modification time to now. Pull
    // asks for this and push does not.
    if (keepTime) {
        struct stat info {};
        ::stat(from.c_str(), &info);
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, 0);
    }
    std::cout << shownFrom << ": 1 file " << verb << ", 0 skipped. 12.3 MB/s (" << content.size()
              << " bytes in 0.001s)\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* dir = std::getenv("FAKE_ADB_DIR");
    if (!dir || !*dir) {
        std::cerr << "fake adb: FAKE_ADB_DIR is not set\n";
        return 2;
    }
    stateDir = dir;
    std::vector<std::string> args(argv + 1, argv + argc);

    // Logged before any pause, so a test can see that a call is running. The pid is the second
    // field and the arguments start at the third, where the harness cuts.
    std::string startLine = "start\t" + std::to_string(::getpid());
    for (const auto& arg : args) {
        startLine += '\t';
        startLine += escapedForLog(arg);
    }
    logLine(startLine);

    if (const auto pause = readFile(stateDir / "sleep")) {
        // atof accepts fractions such as 0.5 and turns text that is no number into 0.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(pause->c_str())));
    }

    std::optional<std::string> serial;
    // The -s pair is taken off, so the checks below find the command at args[0] with or without a
    // serial.
    if (args.size() >= 2 && args[0] == "-s") {
        serial = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) finish(1);

    if (args[0] == "version" && !serial) {
        std::cout << readFile(stateDir / "version.txt")
                         .value_or("Android Debug Bridge version 1.0.41\nVersion 34.0.5-fake\n");
        finish(0);
    }
    // Must match exactly; any other form of `devices` falls through to the device commands.
    if (args == std::vector<std::string>{"devices", "-l"}) {
        std::cout << readFile(stateDir / "devices.txt").value_or("List of devices attached\n\n");
        finish(0);
    }

    // Every other command acts on one device.
    fs::path deviceRoot;
    if (serial) {
        deviceRoot = stateDir / "device" / *serial;
        // A device counts as connected when its folder exists.
        if (!fs::is_directory(deviceRoot)) {
            std::cerr << "adb: device '" << *serial << "' not found\n";
            finish(1);
        }
    } else {
        std::vector<fs::path> roots;
        if (fs::is_directory(stateDir / "device")) {
            for (const auto& entry : fs::directory_iterator(stateDir / "device")) roots.push_back(entry.path());
        }
        // Without a serial the choice must be unambiguous, so none or several device folders are
        // an error.
        if (roots.size() != 1) {
            std::cerr << (roots.empty() ? "adb: no devices/emulators found\n" : "adb: more than one device/emulator\n");
            finish(1);
        }
        deviceRoot = roots.front();
    }

    if (args[0] == "shell") {
        // Joined with single spaces into one line that is then split again, so quoting has to
        // survive the second split. A remote path with a space needs its own quotes inside the
        // argument.
        std::string line;
        for (size_t i = 1; i < args.size(); ++i) {
            if (i > 1) line += ' ';
            line += args[i];
        }
        const auto words = splitShellWords(line);
        if (!words) {
            logLine("INJECTION\t" + escapedForLog(line));
            finish(99);
        }
        // Exactly three words are accepted: an unquoted space in the path makes a fourth and ends
        // in status 127.
        if (words->size() == 3 && (*words)[0] == "ls" && (*words)[1] == "-la") finish(runList(deviceRoot, (*words)[2]));
        std::cerr << "/system/bin/sh: " << (words->empty() ? "" : (*words)[0]) << ": inaccessible or not found\n";
        finish(127);
    }
    if (args.size() == 4 && args[0] == "pull" && args[1] == "-a") {
        const fs::path remote = onDevice(deviceRoot, args[2]);
        if (!fs::exists(remote)) {
            std::cerr << "adb: error: failed to stat remote object '" << args[2] << "': No such file or directory\n";
            finish(1);
        }
        finish(copyFile(remote, args[3], args[2], args[3], true, "pulled"));
    }
    if (args.size() == 3 && args[0] == "push") {
        if (!fs::exists(args[1])) {
            std::cerr << "adb: error: cannot stat '" << args[1] << "': No such file or directory\n";
            finish(1);
        }
        // The target's parent folder must already exist on the device, since copyFile creates no
        // folders and fails when it cannot open the target.
        finish(copyFile(args[1], onDevice(deviceRoot, args[2]), args[1], args[2], false, "pushed"));
    }
    std::cerr << "adb: unknown command " << args[0] << "\n";
    finish(127);
}
