#pragma once

#include <cstddef>
#include <cstdint>

namespace veltrana {

// Blocks of many megabytes (a log's bytes, a report's blocks of lines) live
// in mappings of their own, asked for in large pages: filling one costs a
// few page faults instead of hundreds, and the kernel, which copies every
// report block out to its file, looks each page up once per 2 MiB instead
// of once per 4 KiB (on a virtual machine copying from small pages cost it
// about three times as much). The heap's own reuse of freed blocks is left
// as it is.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// `bytes` rounded up to whole large pages, at least one.
std::size_t largePagesFor(std::size_t bytes);

// A fresh mapping of `bytes` (whole large pages), or, with `old`, the
// mapping of `oldBytes` at `old` grown to `bytes`, its content kept.
// Only the large pages the first `filled` bytes cover whole are asked for
// as such: a block expected to hold a little more than whole pages (a log
// of 8 MiB and a few bytes) would otherwise keep a last large page
// resident for those few bytes; the rest stays in small pages.
// Throws std::bad_alloc when there is no memory for it.
void* mapLargePages(std::size_t bytes, void* old = nullptr, std::size_t oldBytes = 0,
                    std::size_t filled = SIZE_MAX);

void unmapLargePages(void* block, std::size_t bytes);

}  // namespace veltrana
