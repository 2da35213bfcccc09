#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrana {

// A row of bits appended in order, each of which also tells how many bits
// before it are set. It marks the few members of a long list that have
// something kept for them (the sessions of a log that hold records) at
// two bits a member, and turns a member's index into its place among the
// marked ones in constant time, where a place kept per member costs a word
// each for the many members that have nothing.
class RankedBits {
public:
    void reserve(std::size_t bits) { blocks_.reserve((bits + kBlockBits - 1) / kBlockBits); }
    void push_back(bool bit) {
        if (size_ % kBlockBits == 0) blocks_.push_back({0, count_});
        if (bit) {
            blocks_.back().bits |= std::uint64_t{1} << (size_ % kBlockBits);
            ++count_;
        }
        ++size_;
    }
    void clear() {
        std::vector<Block>().swap(blocks_);
        size_ = 0;
        count_ = 0;
    }

    std::size_t size() const { return size_; }
    // How many bits are set.
    std::size_t count() const { return count_; }
    bool operator[](std::size_t i) const { return (blocks_[i / kBlockBits].bits >> (i % kBlockBits)) & 1u; }
    // How many bits before bit `i` are set: a set bit's place among the set
    // ones, and for any `i` up to size() the place of the first set bit at
    // or after it (count() when there is none).
    std::size_t rank(std::size_t i) const {
        if (i >= size_) return count_;
        const Block& block = blocks_[i / kBlockBits];
        const std::uint64_t below = (std::uint64_t{1} << (i % kBlockBits)) - 1;
        return block.before + bitsSet(block.bits & below);
    }

private:
    static constexpr std::size_t kBlockBits = 64;
    // std::popcount, which is a call into the compiler's library where the
    // build may not assume the processor's own count: a reader asks a rank
    // for every link record it decodes, so the count is a few operations
    // inline.
    static std::size_t bitsSet(std::uint64_t word) {
        word -= (word >> 1) & 0x5555555555555555u;
        word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
        word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        return static_cast<std::size_t>((word * 0x0101010101010101u) >> 56);
    }
    struct Block {
        std::uint64_t bits = 0;
        std::size_t before = 0;  // the bits set in the blocks before this one
    };

    std::vector<Block> blocks_;
    std::size_t size_ = 0;
    std::size_t count_ = 0;
};

}  // namespace veltrana
