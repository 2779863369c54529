// The big blocks of long lists: mapped straight from the system on a 2 MiB boundary and
// advised for huge pages, which the system then gives on first touch where it can (and
// plain pages where it cannot).

#include "list_items.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace vok {
namespace {

std::size_t whole_huge_pages(std::size_t bytes) { return (bytes + BIG_BLOCK_BYTES - 1) & ~(BIG_BLOCK_BYTES - 1); }

}  // namespace

void* allocate_big_block(std::size_t bytes) {
    const std::size_t length = whole_huge_pages(bytes);
    // One huge page more than needed, so an aligned stretch lies inside; the rest goes back.
    const std::size_t mapped = length + BIG_BLOCK_BYTES;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + BIG_BLOCK_BYTES - 1) & ~std::uintptr_t{BIG_BLOCK_BYTES - 1};
    if (aligned > start) {
        ::munmap(raw, aligned - start);
    }
    const std::uintptr_t tail = start + mapped - (aligned + length);
    if (tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    }
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, length, MADV_HUGEPAGE);  // advice only: plain pages serve as well
    return block;
}

void free_big_block(void* block, std::size_t bytes) { ::munmap(block, whole_huge_pages(bytes)); }

}  // namespace vok
