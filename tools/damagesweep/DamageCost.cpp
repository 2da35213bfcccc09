#include "DamageCost.hpp"

#include <algorithm>
#include <utility>

namespace veltrana::sweep {

std::optional<std::uint64_t> Damage::toDamaged(std::uint64_t undamaged) const {
    if (undamaged < at) return undamaged;
    if (undamaged >= at + removed) return undamaged - removed + putIn;
    return std::nullopt;
}

std::optional<std::uint64_t> Damage::toUndamaged(std::uint64_t damaged) const {
    if (damaged < at) return damaged;
    if (damaged >= at + putIn) return damaged - putIn + removed;
    return std::nullopt;
}

bool Damage::costsUndamagedRecord(std::uint64_t offset) const {
    const std::uint64_t end = offset + kRecordLength;
    if (removed > 0) return offset < at + removed && end > at;
    // Bytes put in on a record boundary cut into no record's bytes, but a
    // reader can no more tell which side they belong to than where a
    // record cut in two is: the neighbours on both sides are theirs.
    return offset <= at && end >= at;
}

bool Damage::overlapsInDamaged(std::uint64_t offset) const {
    const std::uint64_t end = offset + kRecordLength;
    if (putIn > 0) return offset < at + putIn && end > at;
    return offset < at && end > at;
}

namespace {

using SessionLink = std::pair<std::uint32_t, std::uint32_t>;  // undamaged, damaged session index

struct Pairing {
    // Links made by records the damage left alone, and those made by
    // records it may cost, which count only for a session without the first.
    std::vector<SessionLink> links;
    std::vector<SessionLink> weakLinks;
    std::vector<char> matched;
    std::vector<std::size_t> lostPerSession;
};

void addLink(std::vector<SessionLink>& links, SessionLink link) {
    // Neighbouring records nearly always share their sessions: a link is
    // kept once per run, not once per record.
    if (links.empty() || links.back() != link) links.push_back(link);
}

// How many records at each end the two readings share as they are, the
// damage's offset shift and session count change aside: away from the
// damage a reading nearly always agrees with the undamaged one, and plain
// comparison pairs those records at a fraction of the cost of the mapping.
std::pair<std::size_t, std::size_t> sameEnds(const ReadLog& undamaged, const ReadLog& damaged, const Damage& damage) {
    const auto& before = undamaged.records;
    const auto& now = damaged.records;
    const std::size_t common = std::min(before.size(), now.size());
    std::size_t head = 0;
    while (head < common && before[head].offset + kRecordLength < damage.at &&
           before[head].offset == now[head].offset && before[head].sessionTime == now[head].sessionTime &&
           before[head].session == now[head].session) {
        ++head;
    }
    const std::uint64_t shift = damage.putIn - damage.removed;  // modulo 2^64, as offsets add it
    const std::uint32_t sessionShift =
        static_cast<std::uint32_t>(damaged.sessions.size() - undamaged.sessions.size());
    std::size_t tail = 0;
    while (tail < common - head) {
        const ReadRecord& was = before[before.size() - 1 - tail];
        const ReadRecord& is = now[now.size() - 1 - tail];
        if (was.offset <= damage.at + damage.removed || is.offset != was.offset + shift ||
            is.sessionTime != was.sessionTime || is.session != was.session + sessionShift) {
            break;
        }
        ++tail;
    }
    return {head, tail};
}

// Records in file order run through their sessions in order: the sessions
// of a stretch are those from its first record's to its last's that have
// records at all.
void linkSessionsOf(const ReadLog& undamaged, std::size_t from, std::size_t to, std::uint32_t sessionShift,
                    Pairing& pairing) {
    if (from >= to) return;
    for (std::uint32_t s = undamaged.records[from].session; s <= undamaged.records[to - 1].session; ++s) {
        if (undamaged.sessions[s].recordCount > 0) addLink(pairing.links, {s, s + sessionShift});
    }
}

void pairSameEnds(const ReadLog& undamaged, const ReadLog& damaged, std::size_t head, std::size_t tail,
                  Pairing& pairing) {
    const std::size_t tailFrom = undamaged.records.size() - tail;
    const auto sessionShift = static_cast<std::uint32_t>(damaged.sessions.size() - undamaged.sessions.size());
    std::fill(pairing.matched.begin(), pairing.matched.begin() + static_cast<std::ptrdiff_t>(head), 1);
    std::fill(pairing.matched.begin() + static_cast<std::ptrdiff_t>(tailFrom), pairing.matched.end(), 1);
    linkSessionsOf(undamaged, 0, head, 0, pairing);
    linkSessionsOf(undamaged, tailFrom, undamaged.records.size(), sessionShift, pairing);
}

void pairRecords(const ReadLog& undamaged, const ReadLog& damaged, const Damage& damage, Pairing& pairing,
                 Cost& cost) {
    const auto& before = undamaged.records;
    pairing.matched.assign(before.size(), 0);
    const auto [head, tail] = sameEnds(undamaged, damaged, damage);
    pairSameEnds(undamaged, damaged, head, tail, pairing);
    const std::size_t beforeEnd = before.size() - tail;
    std::size_t i = head;
    for (std::size_t j = head; j < damaged.records.size() - tail; ++j) {
        const ReadRecord& record = damaged.records[j];
        // The mapping keeps order, so one pass over both readings pairs them.
        const auto back = damage.toUndamaged(record.offset);
        if (back) {
            while (i < beforeEnd && before[i].offset < *back) ++i;
        }
        if (!back || i == beforeEnd || before[i].offset != *back) {
            if (!damage.overlapsInDamaged(record.offset)) ++cost.invented;
            continue;
        }
        const ReadRecord& was = before[i];
        pairing.matched[i] = 1;
        const bool mayCost = damage.costsUndamagedRecord(was.offset);
        addLink(mayCost ? pairing.weakLinks : pairing.links, {was.session, record.session});
        if (!mayCost && was.sessionTime != record.sessionTime) ++cost.changed;
    }
}

void countLost(const ReadLog& undamaged, const Damage& damage, Pairing& pairing, Cost& cost) {
    pairing.lostPerSession.assign(undamaged.sessions.size(), 0);
    for (std::size_t i = 0; i < undamaged.records.size(); ++i) {
        const ReadRecord& record = undamaged.records[i];
        if (pairing.matched[i] || damage.costsUndamagedRecord(record.offset)) continue;
        ++cost.lost;
        if (pairing.lostPerSession[record.session]++ == 0 && cost.lostFrom.size() < 4) {
            cost.lostFrom.push_back(undamaged.sessions[record.session].number);
        }
    }
}

// A session without records is known by where its headers stand: a damaged
// reading's session whose header maps into that run of headers is its.
void pairBySessionHeaders(const ReadLog& undamaged, const ReadLog& damaged, const Damage& damage,
                          Pairing& pairing) {
    const auto& before = undamaged.sessions;
    for (std::uint32_t d = 0; d < damaged.sessions.size(); ++d) {
        const ReadSession& now = damaged.sessions[d];
        // A header found among the damaged bytes is the damage's, unless
        // they were written over in place and a header stood right there:
        // that one, read where it stood.
        const bool inPlace = damage.removed == damage.putIn &&
                             std::ranges::binary_search(before, now.headerOffset, {}, &ReadSession::headerOffset);
        const std::uint64_t back = damage.toUndamaged(now.headerOffset).value_or(inPlace ? now.headerOffset : damage.at);
        auto after = std::upper_bound(before.begin(), before.end(), back,
                                      [](std::uint64_t at, const ReadSession& s) { return at < s.headerOffset; });
        if (after == before.begin()) continue;
        const ReadSession& was = *(after - 1);
        const std::uint64_t runEnd = std::max(was.dataStart, was.headerOffset + 1);
        if (back >= runEnd) continue;
        if (was.recordCount == 0 || now.recordCount == 0) {
            pairing.links.emplace_back(static_cast<std::uint32_t>(after - 1 - before.begin()), d);
        }
    }
}

// Every link of a side that has none but weak ones is taken as it is.
void fallBackOnWeakLinks(Pairing& pairing, std::size_t undamagedCount, std::size_t damagedCount) {
    std::vector<char> linkedBefore(undamagedCount, 0), linkedNow(damagedCount, 0);
    for (const auto& [u, d] : pairing.links) linkedBefore[u] = linkedNow[d] = 1;
    for (const SessionLink& link : pairing.weakLinks) {
        if (!linkedBefore[link.first] || !linkedNow[link.second]) pairing.links.push_back(link);
    }
    std::sort(pairing.links.begin(), pairing.links.end());
    pairing.links.erase(std::unique(pairing.links.begin(), pairing.links.end()), pairing.links.end());
}

std::string numberList(const std::vector<int>& numbers) {
    std::string text;
    for (std::size_t k = 0; k < numbers.size(); ++k) text += (k ? "+" : "") + std::to_string(numbers[k]);
    return text;
}

// Whether the damage fell on the bytes a main header at `header` keeps its
// model name in: a name read otherwise there is the damaged bytes' cost.
bool touchesModelName(const Damage& damage, std::uint64_t header) {
    const std::uint64_t first = header + kModelNameFrom, end = header + kMainHeaderLength;
    if (damage.removed == 0) return damage.at >= first && damage.at < end;
    return damage.at < end && damage.at + damage.removed > first;
}

void compareHeaders(const ReadSession& was, const ReadSession& now, const Damage& damage, Cost& cost) {
    const std::string n = std::to_string(was.number);
    if (was.modelName != now.modelName && !touchesModelName(damage, was.headerOffset)) {
        cost.sessionEvents.push_back("session " + n + " model '" + was.modelName + "' -> '" + now.modelName + "'");
        ++cost.headersReadOtherwise;
    }
    if (was.olderClock != now.olderClock) {
        cost.sessionEvents.push_back("session " + n + " clock " + (was.olderClock ? "older->newer" : "newer->older"));
        ++cost.headersReadOtherwise;
    }
}

void judgeSessions(const ReadLog& undamaged, const ReadLog& damaged, const Damage& damage, const Pairing& pairing,
                   Cost& cost) {
    std::vector<std::vector<std::uint32_t>> toNow(undamaged.sessions.size()), fromBefore(damaged.sessions.size());
    for (const auto& [u, d] : pairing.links) {
        toNow[u].push_back(d);
        fromBefore[d].push_back(u);
    }
    for (std::size_t u = 0; u < toNow.size(); ++u) {
        const ReadSession& was = undamaged.sessions[u];
        const std::string n = std::to_string(was.number);
        if (toNow[u].empty() && (was.recordCount == 0 || pairing.lostPerSession[u] > 0)) {
            cost.sessionEvents.push_back("session " + n + " lost");
            ++cost.sessionsChanged;
        } else if (toNow[u].size() > 1) {
            cost.sessionEvents.push_back("session " + n + " split in " + std::to_string(toNow[u].size()));
            ++cost.sessionsChanged;
        } else if (toNow[u].size() == 1 && fromBefore[toNow[u][0]].size() == 1) {
            compareHeaders(was, damaged.sessions[toNow[u][0]], damage, cost);
        }
    }
    for (std::size_t d = 0; d < fromBefore.size(); ++d) {
        if (fromBefore[d].empty()) {
            cost.sessionEvents.push_back("session invented at " + std::to_string(damaged.sessions[d].headerOffset));
            ++cost.sessionsChanged;
        } else if (fromBefore[d].size() > 1) {
            std::vector<int> numbers;
            for (std::uint32_t u : fromBefore[d]) numbers.push_back(undamaged.sessions[u].number);
            cost.sessionEvents.push_back("sessions " + numberList(numbers) + " merged");
            ++cost.sessionsChanged;
        }
    }
}

}  // namespace

Cost judgeDamage(const ReadLog& undamaged, const ReadLog& damaged, const Damage& damage) {
    Cost cost;
    Pairing pairing;
    pairRecords(undamaged, damaged, damage, pairing, cost);
    countLost(undamaged, damage, pairing, cost);
    pairBySessionHeaders(undamaged, damaged, damage, pairing);
    fallBackOnWeakLinks(pairing, undamaged.sessions.size(), damaged.sessions.size());
    judgeSessions(undamaged, damaged, damage, pairing, cost);
    return cost;
}

std::string Cost::describe() const {
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    if (lost > 0) add("lost " + std::to_string(lost) + " (s" + numberList(lostFrom) + ")");
    if (invented > 0) add("invented " + std::to_string(invented));
    if (changed > 0) add("changed " + std::to_string(changed));
    constexpr std::size_t kEventsShown = 4;
    for (std::size_t k = 0; k < sessionEvents.size() && k < kEventsShown; ++k) add(sessionEvents[k]);
    if (sessionEvents.size() > kEventsShown) add("+" + std::to_string(sessionEvents.size() - kEventsShown) + " more");
    return text;
}

}  // namespace veltrana::sweep
