/*
 * Measures how well the telemetry reader copes with damaged logs. sweepLogs loads each log, reads
 * it undamaged, has its damage cases made and passes them all to runCases, whose threads patch a
 * copy in memory, read it back, judge the reading against the undamaged one and mend the copy for
 * the next case. The threads share the logs and one counter that hands out work, and the vector of
 * logs must keep its place while they run. runSweep turns the verdicts into totals, tables and a
 * list of the over cases.
 */
#include "DamageSweep.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "CLI/LogOpening.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"

namespace veltrana::sweep {

namespace {

// Keeps the reader's first warning or error for the case's line and lets
// the reader skip forming every other line: tens of thousands of readings
// would otherwise spend more time on their debug lines than on the log.
class ComplaintKeeper final : public OutputLogger {
public:
    ComplaintKeeper() { suppressStdout = true; }
    bool wants(LogCategory category) const override {
        return category == LogCategory::warning || category == LogCategory::error;
    }
    void log(std::string_view message, LogCategory category) override {
        // An empty message leaves the slot open for the next one. The category is checked again
        // here, so a line logged without first asking wants() cannot take the slot.
        if (first.empty() && wants(category)) first = message;
    }
    std::string first;
};

// The session times are asked a session at a time, as the reports ask
// them: one call finds a session's clock marks for all its records.
void readSessions(const TelemetryParserProtocol& log, ReadLog& read) {
    const auto* wrapper = dynamic_cast<const TLMParserWrapper*>(&log);
    // Null when the log is not a TLMParserWrapper. Then no session is marked as having the older
    // clock, and each record is asked for its own time instead of the whole session at once.
    const TLMParser* parser = wrapper ? wrapper->unwrapParser().get() : nullptr;
    std::vector<std::uint64_t> handles;
    std::vector<std::uint32_t> times;
    cli::forEachSession(log, [&](const TelemetrySessionProtocol& session, const SessionRecords& records) {
        ReadSession s;
        s.number = session.sessionNumber();
        s.headerOffset = static_cast<std::uint64_t>(session.headerOffset());
        // A session without a known data start counts as starting its data at its header, so
        // offsets taken from dataStart still have a base.
        s.dataStart = static_cast<std::uint64_t>(session.dataStartOffset().value_or(session.headerOffset()));
        s.modelName = session.modelName();
        s.olderClock = parser && parser->generationOfSession(s.number) == HeaderGeneration::older;
        s.recordCount = records.size();
        // The position this session will have in read.sessions once it is pushed below. Its
        // records carry that index rather than the session number, so exactly one session must be
        // pushed for each call, after the index is taken.
        const auto index = static_cast<std::uint32_t>(read.sessions.size());
        // Both buffers live outside the lambda, so their room is reused from session to session.
        // They are resized together because times[i] must answer for handles[i].
        handles.resize(records.size());
        times.resize(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) handles[i] = records[i].handle();
        if (parser && !records.empty()) parser->sessionTimestamps(handles.data(), handles.size(), times.data());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const RecordView record = records[i];
            const std::uint32_t time = parser ? times[i] : record.sessionTimestamp();
            read.records.push_back({static_cast<std::uint64_t>(record.fileOffset()), time, index});
        }
        read.sessions.push_back(std::move(s));
    });
}

// The whole file as raw bytes. An empty file gives an empty vector; one that cannot be opened
// throws, which sweepLogs catches to pass that log over.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A thread's damaged copy, a file in memory that is gone with the process
// however it ends: the log it last held is patched for each case and
// mended after it, so a case writes the bytes it changes (and, where it
// shifts them, the rest of the log) instead of the whole log. The reader
// opens it by a path, as it opens any log.
class ScratchCopy {
public:
    ScratchCopy() {
        fd_ = ::memfd_create("damagesweep", MFD_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot make a file in memory");
        // The file has no name in any folder, so its descriptor's entry under /proc serves as its
        // path. The path works only within this process and while fd_ is open.
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~ScratchCopy() { ::close(fd_); }
    // The descriptor is closed in the destructor, so a copied object would close it a second time.
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;

    const std::string& path() const { return path_; }
    // Makes the copy the log damaged by `splice`, which puts in `putIn`.
    void damage(const std::vector<std::uint8_t>& log, const Damage& splice, const std::vector<std::uint8_t>& putIn) {
        // The log is recognised by the address of its byte vector, not by its contents. Neither
        // the vector nor its bytes may move or change between cases, and each damage() must be
        // followed by mend() with the same splice, or the next case starts from a copy that is
        // already damaged.
        if (held_ != &log) {
            writeAt(0, log.data(), log.size());
            truncate(log.size());
            held_ = &log;
        }
        writeAt(splice.at, putIn.data(), putIn.size());
        // Only a splice that changes the length moves the rest of the log. With a log of 1000
        // bytes, at 100, removed 10 and putIn 4, the new bytes fill 100 to 103, the 890 bytes from
        // 110 on are written at 104, and the file is cut to 994. The tail comes from the undamaged
        // log in memory, so overlapping ranges do no harm.
        if (splice.removed != splice.putIn) {
            const std::uint64_t tail = splice.at + splice.removed;
            writeAt(splice.at + splice.putIn, log.data() + tail, log.size() - tail);
            truncate(log.size() - splice.removed + splice.putIn);
        }
    }
    // Makes it the undamaged log again.
    void mend(const std::vector<std::uint8_t>& log, const Damage& splice) {
        // With equal lengths only the bytes put in are restored. Otherwise everything from the
        // splice to the log's end is written again: in the 1000-byte example, 900 bytes from 100
        // on. The truncate after it removes what a longer copy still has past the log's end.
        const std::uint64_t end = splice.removed == splice.putIn ? splice.at + splice.putIn : log.size();
        writeAt(splice.at, log.data() + splice.at, end - splice.at);
        if (splice.removed != splice.putIn) truncate(log.size());
    }

private:
    void writeAt(std::uint64_t at, const std::uint8_t* bytes, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. A
            // result of 0 counts as failure too, since retrying it could loop for ever. A count of
            // 0 writes nothing.
            const ssize_t n = ::pwrite(fd_, bytes + done, count - done, static_cast<off_t>(at + done));
            if (n <= 0) throw std::runtime_error("cannot write " + path_);
            done += static_cast<std::size_t>(n);
        }
    }
    void truncate(std::uint64_t size) {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw std::runtime_error("cannot write " + path_);
    }

    std::string path_;
    int fd_ = -1;
    // The log the copy holds between cases, null before the first one. It is not owned, only
    // compared by address.
    const std::vector<std::uint8_t>* held_ = nullptr;
};

// What made a case over, a bit each (a case may have several).
enum OverBy : std::uint8_t {
    // Set only when no other bit is, so it marks the mildest over cases.
    kOneRecordMore = 1,    // one record lost beyond those allowed, nothing else
    kRecordsLost = 2,      // more than one
    kRecordsInvented = 4,
    kTimesChanged = 8,
    kSessionsChanged = 16, // lost, merged, split or invented
    kHeaderReadOtherwise = 32,
};
// The names are indexed by bit position: entry k belongs to the value 1 << k. A new reason needs
// its name at the matching place and this count raised, or tallyByReason leaves it out.
constexpr std::uint8_t kOverByCount = 6;
const char* const kOverByNames[kOverByCount] = {"one record more, nothing else",
                                                "records lost (more than one)",
                                                "records invented",
                                                "session times changed",
                                                "sessions lost, merged, split or invented",
                                                "model name or clock read otherwise"};

std::uint8_t overBy(const Cost& cost) {
    std::uint8_t by = 0;
    if (cost.lost > 1) by |= kRecordsLost;
    if (cost.invented > 0) by |= kRecordsInvented;
    if (cost.changed > 0) by |= kTimesChanged;
    if (cost.sessionsChanged > 0) by |= kSessionsChanged;
    if (cost.headersReadOtherwise > 0) by |= kHeaderReadOtherwise;
    // Tested last because it depends on no other reason having been found. One lost record alone
    // gives kOneRecordMore; one lost record with two changed times gives only kTimesChanged; three
    // lost and one invented give 2 + 4 = 6.
    if (cost.lost == 1 && by == 0) by = kOneRecordMore;
    return by;
}

// The work of one thread: cases taken a few at a time from the shared
// count, each made in this thread's own scratch copy and read back.
void sweepCases(std::vector<SweptLog>& logs, const std::vector<std::pair<std::size_t, std::size_t>>& work,
                std::atomic<std::size_t>& next) {
    constexpr std::size_t kTaken = 8;
    ScratchCopy scratch;
    std::vector<std::uint8_t> putIn;
    // Kept from case to case: its room for a large log's records would
    // otherwise be asked of the system, and faulted in, for every case.
    ReadLog read;
    for (;;) {
        // Each thread claims a run of indices no other thread gets, so every verdict has a single
        // writer and needs no lock. With 20 cases the runs start at 0, 8 and 16, the last cut to
        // four cases by the min below; later claims start at 24 or beyond and end their threads.
        const std::size_t first = next.fetch_add(kTaken);
        if (first >= work.size()) break;
        for (std::size_t w = first; w < std::min(first + kTaken, work.size()); ++w) {
            SweptLog& log = logs[work[w].first];
            const DamageCase& damageCase = log.cases[work[w].second];
            const Damage splice = spliceOf(damageCase, log.bytes.size());
            bytesPutIn(damageCase, log.bytes, putIn);
            scratch.damage(log.bytes, splice, putIn);
            readLogInto(scratch.path(), read);
            // The reading is already held in `read`, so the copy can be mended before the case is
            // judged.
            scratch.mend(log.bytes, splice);
            const Cost cost = judgeDamage(log.undamaged, read, splice);
            Verdict& verdict = log.verdicts[work[w].second];
            verdict.over = cost.over();
            verdict.by = overBy(cost);
            if (verdict.over) {
                // Only over cases get a text, which spares building strings for the others. The
                // reader's complaint is added after the costs.
                verdict.text = cost.describe();
                if (!read.firstComplaint.empty()) verdict.text += " | reader: " + read.firstComplaint;
            }
        }
    }
}

void runCases(std::vector<SweptLog>& logs, const SweepOptions& options) {
    std::vector<std::pair<std::size_t, std::size_t>> work;
    for (std::size_t l = 0; l < logs.size(); ++l) {
        // Sized before any thread starts, as the threads write into these slots by index and a
        // later resize could move them.
        logs[l].verdicts.resize(logs[l].cases.size());
        for (std::size_t c = 0; c < logs[l].cases.size(); ++c) work.emplace_back(l, c);
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    // At least one thread runs, even when jobs is 0.
    for (unsigned t = 0; t < std::max(1u, options.jobs); ++t) {
        threads.emplace_back(sweepCases, std::ref(logs), std::cref(work), std::ref(next));
    }
    const auto started = std::chrono::steady_clock::now();
    auto said = started;
    // The calling thread only watches: it wakes every 200 ms but speaks at most once in 15
    // seconds. The loop ends once the last case has been claimed, not finished; the joins below
    // wait for the rest. Without progress it goes straight to them.
    while (options.progress && next.load() < work.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto now = std::chrono::steady_clock::now();
        if (now - said < std::chrono::seconds(15)) continue;
        said = now;
        // The counter moves in steps of kTaken and can pass the end, hence the min.
        std::fprintf(stderr, "damagesweep: %zu of %zu cases begun, %.0f s\n", std::min(next.load(), work.size()),
                     work.size(), std::chrono::duration<double>(now - started).count());
    }
    for (std::thread& thread : threads) thread.join();
}

struct Tally {
    std::size_t cases = 0;
    std::size_t over = 0;
};

void printTable(std::FILE* out, const std::string& title, const std::vector<std::pair<std::string, Tally>>& rows) {
    std::fprintf(out, "\n%-42s %9s %9s %7s\n", title.c_str(), "cases", "over", "over %");
    for (const auto& [name, tally] : rows) {
        const double share = tally.cases ? 100.0 * static_cast<double>(tally.over) / static_cast<double>(tally.cases) : 0;
        std::fprintf(out, "  %-40s %9zu %9zu %6.1f%%\n", name.c_str(), tally.cases, tally.over, share);
    }
}

template <typename Key, typename Name>
std::vector<std::pair<std::string, Tally>> tallyBy(const std::vector<SweptLog>& logs, Key key, Name name) {
    // The map's key type is whatever `key` returns for a case. Rows therefore come out in the
    // order of the key's values, not in the order the cases were met, and a value no case has gets
    // no row.
    std::map<decltype(key(DamageCase{})), Tally> tallies;
    for (const SweptLog& log : logs) {
        for (std::size_t c = 0; c < log.cases.size(); ++c) {
            Tally& tally = tallies[key(log.cases[c])];
            ++tally.cases;
            tally.over += log.verdicts[c].over;
        }
    }
    std::vector<std::pair<std::string, Tally>> rows;
    for (const auto& [k, tally] : tallies) rows.emplace_back(name(k), tally);
    return rows;
}

std::vector<std::pair<std::string, Tally>> tallyByLog(const std::vector<SweptLog>& logs) {
    std::vector<std::pair<std::string, Tally>> rows;
    for (const SweptLog& log : logs) {
        Tally tally;
        tally.cases = log.cases.size();
        for (const Verdict& verdict : log.verdicts) tally.over += verdict.over;
        rows.emplace_back(log.name + " (" + std::to_string(log.undamaged.sessions.size()) + " s, " +
                              std::to_string(log.undamaged.records.size()) + " r)",
                          tally);
    }
    return rows;
}

// Of the over cases, how many each OverBy reason holds.
std::vector<std::pair<std::string, Tally>> tallyByReason(const std::vector<SweptLog>& logs, std::size_t over) {
    std::vector<std::pair<std::string, Tally>> rows;
    for (std::uint8_t k = 0; k < kOverByCount; ++k) {
        Tally tally;
        // The total of over cases stands in the cases column, so the percentage is a share of
        // those: 10 of 40 prints 25.0%. A case with several bits counts in several rows, and the
        // shares may add up to more than 100%.
        tally.cases = over;
        for (const SweptLog& log : logs) {
            for (const Verdict& verdict : log.verdicts) tally.over += (verdict.by >> k) & 1u;
        }
        rows.emplace_back(kOverByNames[k], tally);
    }
    return rows;
}

// The over cases, at most two of each log, place and family first, so a
// short list shows every kind of fault before it repeats one.
void printOverCases(std::FILE* out, const std::vector<SweptLog>& logs, std::size_t shown) {
    std::vector<std::pair<std::size_t, std::size_t>> first, later;
    std::map<std::tuple<std::size_t, Place, Family>, int> perGroup;
    for (std::size_t l = 0; l < logs.size(); ++l) {
        for (std::size_t c = 0; c < logs[l].cases.size(); ++c) {
            if (!logs[l].verdicts[c].over) continue;
            const DamageCase& damageCase = logs[l].cases[c];
            // The count is compared before it is raised, so the first two of a group see 0 and 1
            // and go early. Of five over cases in one group, two land in `first` and three in
            // `later`, both keeping the order of logs and cases.
            const bool early = perGroup[{l, damageCase.place, damageCase.family}]++ < 2;
            (early ? first : later).emplace_back(l, c);
        }
    }
    first.insert(first.end(), later.begin(), later.end());
    std::fprintf(out, "\nOver cases (%zu, %zu shown):\n", first.size(), std::min(shown, first.size()));
    for (std::size_t k = 0; k < first.size() && k < shown; ++k) {
        const auto [l, c] = first[k];
        std::fprintf(out, "  %s\n", caseLine(logs[l], logs[l].cases[c], logs[l].verdicts[c]).c_str());
    }
}

}  // namespace

ReadLog readLog(const std::string& path) {
    ReadLog read;
    readLogInto(path, read);
    return read;
}

void readLogInto(const std::string& path, ReadLog& read) {
    // Clearing keeps the vectors' room, which is what makes passing the same ReadLog again
    // worthwhile.
    read.sessions.clear();
    read.records.clear();
    read.firstComplaint.clear();
    auto keeper = std::make_shared<ComplaintKeeper>();
    try {
        const auto log = cli::openTLMLog(path, keeper, nullptr);
        readSessions(*log, read);
    } catch (const std::exception& e) {
        // An exception is a result, not a failure of the sweep: what was read before it stays in
        // `read` to be judged. Its message takes precedence over a warning or error logged
        // earlier.
        read.firstComplaint = e.what();
    }
    if (read.firstComplaint.empty()) read.firstComplaint = keeper->first;
    const auto byOffset = [](const ReadRecord& a, const ReadRecord& b) { return a.offset < b.offset; };
    // Records are left in order of file offset, whatever order the sessions gave them in. The
    // check spares the sort when they are already so, and the stable sort keeps records at one
    // offset in reading order. Their session indices stay valid, since the sessions are not moved.
    if (!std::is_sorted(read.records.begin(), read.records.end(), byOffset)) {
        std::stable_sort(read.records.begin(), read.records.end(), byOffset);
    }
}

std::string caseLine(const SweptLog& log, const DamageCase& c, const Verdict& verdict) {
    std::string line = log.name + " @" + std::to_string(c.at) + " " + placeName(c.place);
    for (const ReadSession& session : log.undamaged.sessions) {
        // Session 0 stands for no session, so such a case gets no session part.
        if (c.session == 0 || session.number != static_cast<int>(c.session)) continue;
        // The distance is counted from the data start for firstRecords and from the header for
        // other places. With a header at 5000, data at 5256 and damage at 5300, the line has
        // "s3+44" for firstRecords in session 3 and "s3+300" otherwise. Block and sector cases
        // show the session alone.
        const std::uint64_t from = c.place == Place::firstRecords ? session.dataStart : session.headerOffset;
        line += " s" + std::to_string(c.session);
        if (c.place != Place::block && c.place != Place::sector) line += "+" + std::to_string(c.at - from);
        break;
    }
    return line + " " + shapeText(c) + ": " + verdict.text;
}

std::vector<SweptLog> sweepLogs(const std::vector<LogToSweep>& toSweep, const SweepOptions& options, std::FILE* out) {
    std::vector<SweptLog> logs;
    for (const LogToSweep& given : toSweep) {
        SweptLog log;
        log.path = given.path;
        log.set = given.set;
        log.name = std::filesystem::path(given.path).filename().string();
        try {
            log.bytes = fileBytes(given.path);
        } catch (const std::exception& e) {
            std::fprintf(out, "%s\n", e.what());
            continue;
        }
        log.undamaged = readLog(given.path);
        log.cases = casesFor(log.bytes, log.undamaged, options.plan);
        logs.push_back(std::move(log));
    }
    // Runs only after the last push_back: growing the vector moves the logs, while the threads
    // hold references into it and the scratch copies know a log by its address.
    runCases(logs, options);
    return logs;
}

SweepTotals runSweep(const std::vector<std::string>& logPaths, const SweepOptions& options, std::FILE* out) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<LogToSweep> toSweep;
    // The set is left empty, as none of the tables printed here use it.
    for (const std::string& path : logPaths) toSweep.push_back({path, ""});
    const std::vector<SweptLog> logs = sweepLogs(toSweep, options, out);
    SweepTotals totals;
    totals.logs = logs.size();
    for (const SweptLog& log : logs) {
        totals.cases += log.cases.size();
        for (const Verdict& verdict : log.verdicts) totals.over += verdict.over;
    }
    // Covers loading, the undamaged readings and the sweep itself, but not the printing below.
    totals.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(out, "Damage sweep: %zu logs, %zu cases, %zu over; %.1f s on %u threads (seed %llu)\n", totals.logs,
                 totals.cases, totals.over, totals.seconds, std::max(1u, options.jobs),
                 static_cast<unsigned long long>(options.plan.seed));
    printTable(out, "By shape family", tallyBy(logs, [](const DamageCase& c) { return c.family; }, familyName));
    printTable(out, "By place", tallyBy(logs, [](const DamageCase& c) { return c.place; }, placeName));
    printTable(out, "By log (sessions, records)", tallyByLog(logs));
    printTable(out, "Over cases by what they cost", tallyByReason(logs, totals.over));
    printOverCases(out, logs, options.shown);
    return totals;
}

std::vector<std::string> logsNamed(const std::vector<std::string>& paths) {
    std::vector<std::string> logs;
    for (const std::string& path : paths) {
        // A path that is not a folder is kept as given, whatever its extension and even if it does
        // not exist; sweepLogs reports it if it cannot be opened.
        if (!std::filesystem::is_directory(path)) {
            logs.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // Folders are searched one level deep, and the extension matches in any case, so
            // "A.TLM" is taken.
            if (entry.is_regular_file() && extension == ".tlm") found.push_back(entry.path().string());
        }
        // A directory is listed in no specified order, so sorting keeps the order of logs the same
        // from run to run. Each folder is sorted by itself and keeps its place among the given
        // paths.
        std::sort(found.begin(), found.end());
        logs.insert(logs.end(), found.begin(), found.end());
    }
    return logs;
}

}  // namespace veltrana::sweep
