#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DamageCost.hpp"

namespace veltrana::sweep {

// The damage shapes, in the families the summary counts them by.
// A sector (512 bytes) is what an SD card loses; a 4 KiB block is what a
// flash page or a file system's cluster loses.
enum class Family : std::uint8_t {
    putIn,
    takenOut,
    writtenOver,
    bitFlipped,
    sectorWiped,
    blockWiped,
    fileStartWiped
};
// Where a case's damage begins.
enum class Place : std::uint8_t { firstRecords, mainHeader, supplementalBlock, endOfHeaders, random, block, sector };
// The bytes a shape puts in or writes: zeros, erased flash, random bytes.
enum class Fill : std::uint8_t { zeros, erased, random };

inline constexpr std::uint64_t kBlockSize = 4096;
inline constexpr std::uint64_t kSectorSize = 512;
inline constexpr std::uint32_t kLongestShape = 8;

// One case of damage to one log, small enough to hold by the million: its
// random bytes come from `seed` when it is applied.
struct DamageCase {
    std::uint64_t at = 0;
    std::uint32_t seed = 0;
    std::uint16_t length = 0;  // bytes; the bit's number for a flipped bit
    Family family = Family::putIn;
    Fill fill = Fill::zeros;
    Place place = Place::random;
    std::uint32_t session = 0;  // the number of the session the place belongs to, 0 for none
};

std::string familyName(Family family);
std::string placeName(Place place);
// "put in FF x3", "taken out x2", "written over rnd x5", "bit 3 flipped",
// "sector erased", "4K block zeroed", ...
std::string shapeText(const DamageCase& damageCase);

// The splice a case makes of a log of `size` bytes (clipped at its end).
Damage spliceOf(const DamageCase& damageCase, std::uint64_t size);
// The bytes the case's splice puts in, made into `out`.
void bytesPutIn(const DamageCase& damageCase, const std::vector<std::uint8_t>& log, std::vector<std::uint8_t>& out);
// The damaged copy of `log`, made into `out`.
void applyDamage(const DamageCase& damageCase, const std::vector<std::uint8_t>& log, std::vector<std::uint8_t>& out);

// Which cases a sweep makes of each log.
struct SweepPlan {
    // Sessions whose headers and first records are damaged: the first half of
    // them the log's first sessions, the rest a seeded sample; 0 for all.
    std::size_t sessionsPerLog = 2;
    // Shapes made at each byte of a session's headers and first records, a
    // seeded draw from every shape (0: every shape): every shape is made
    // at some bytes of every block, at a fraction of the cases.
    std::size_t shapesPerPlace = 4;
    // Random places per log, each with a random shape.
    std::size_t randomPlaces = 200;
    // Aligned 4 KiB blocks wiped beside those over sampled sessions' headers.
    std::size_t randomBlocks = 16;
    // Aligned 512-byte sectors wiped beside those over sampled sessions'
    // headers and first records.
    std::size_t randomSectors = 16;
    std::uint64_t seed = 1;
    // Shapes of 1, 3 and 8 bytes and three of the eight bits only.
    bool quick = false;
};

// Every case of the plan for a log of bytes `log` as read undamaged.
std::vector<DamageCase> casesFor(const std::vector<std::uint8_t>& log, const ReadLog& undamaged,
                                 const SweepPlan& plan);

}  // namespace veltrana::sweep
