/*
 * Checks the SHA-256 digests against known answers, against a second implementation and against
 * themselves when the input comes in pieces. The portable rounds are requested explicitly, so they
 * are tested even where the default would choose otherwise. Inputs are generated by fixed
 * arithmetic, so a failure repeats with the same bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Support/Sha256.hpp"

using namespace veltrana;

namespace {

struct DigestCase {
    const char* name;
    std::string bytes;
    const char* digest;
};

// The published test vectors of the algorithm.
TEST(Sha256, GivesThePublishedDigests) {
    // The 56-byte text needs a second block, because the padding byte and the 8-byte length no
    // longer fit in the first 64.
    const DigestCase cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const DigestCase& c : cases) {
        EXPECT_EQ(Sha256::hexDigestOf(c.bytes), c.digest) << c.name;
        Sha256 portable(Sha256::Rounds::portable);
        portable.update(c.bytes);
        EXPECT_EQ(portable.hexDigest(), c.digest) << c.name << " (portable rounds)";
    }
}

// The processor's instructions, where it has them, give the portable
// rounds' digests.
TEST(Sha256, ProcessorAndPortableRoundsAgree) {
    if (!Sha256::processorInstructionsAvailable()) GTEST_SKIP() << "no SHA instructions on this processor";
    std::string bytes;
    std::uint32_t state = 7;
    // The unsigned state wraps at 32 bits by design, and the top byte is taken because the low
    // bits of such a sequence repeat after short periods.
    for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>((state = state * 1664525u + 1013904223u) >> 24));
    // The lengths sit around the padding and block edges: 55 + 1 + 8 fills one block of 64
    // exactly, while 64 and 65 bytes need a second.
    for (std::size_t length : {0u, 1u, 55u, 64u, 65u, 1000u, 4096u, 99999u}) {
        Sha256 fastest;
        Sha256 portable(Sha256::Rounds::portable);
        fastest.update(std::string_view(bytes).substr(0, length));
        portable.update(std::string_view(bytes).substr(0, length));
        EXPECT_EQ(fastest.hexDigest(), portable.hexDigest()) << length;
    }
}

// A log is hashed in blocks, and its prefix's digest is taken on the way.
TEST(Sha256, PiecesAndPrefixesGiveTheDigestsOfTheirWholes) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
    for (std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
        Sha256 hash;
        // The last piece may be shorter: with pieces of 3 it starts at 999 and holds one byte, so
        // done is capped at 1000.
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            hash.update(std::string_view(bytes).substr(at, piece));
            const std::size_t done = std::min(at + piece, bytes.size());
            // Taking the digest must leave the running state untouched, since the same object goes
            // on receiving pieces after each check.
            ASSERT_EQ(hash.hexDigest(), Sha256::hexDigestOf(std::string_view(bytes).substr(0, done)))
                << "pieces of " << piece << ", " << done << " bytes";
        }
    }
}

}  // namespace
