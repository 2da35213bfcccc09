#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrana {

// SHA-256 over bytes handed in pieces. A copy carries the state so far, so
// one pass over a file can give the digest of a prefix and of the whole.
class Sha256 {
public:
    // The processor's SHA instructions when it has them (the digests are
    // the same either way); portable lets a test compare the two.
    enum class Rounds { fastest, portable };
    explicit Sha256(Rounds rounds = Rounds::fastest);
    static bool processorInstructionsAvailable();

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything handed in, as 64 lower-case hexadecimal
    // digits; the object itself is left as it was.
    std::string hexDigest() const;

    static std::string hexDigestOf(std::string_view bytes);

private:
    void compress(const std::uint8_t* blocks, std::size_t count);
    void compressPortably(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0;  // bytes handed in
    bool processorRounds_ = false;
};

}  // namespace veltrana
