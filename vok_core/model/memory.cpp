#include "model/memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vok {

std::size_t resident_bytes() {
    // /proc/self/statm: "<size> <resident> ..." in pages.
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char buf[128];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) {
        return 0;
    }
    buf[n] = '\0';
    char* end = nullptr;
    std::strtoull(buf, &end, 10);
    const unsigned long long pages = std::strtoull(end, nullptr, 10);
    static const long page_size = ::sysconf(_SC_PAGESIZE);
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size > 0 ? page_size : 4096);
}

namespace {

thread_local MemoryBudget* running_budget = nullptr;

}  // namespace

MemoryBudget::MemoryBudget(std::size_t limit)
    : _limit(limit),
      _baseline(resident_bytes()),
      // Often enough that a run overshoots its limit by a small part of it at most.
      _look_every(std::clamp<std::size_t>(limit / 16, 1 << 20, 16 << 20)),
      _outer(running_budget) {
    running_budget = this;
}

MemoryBudget::~MemoryBudget() { running_budget = _outer; }

MemoryBudget* MemoryBudget::running() { return running_budget; }

void claim_memory(std::size_t bytes) {
    if (running_budget != nullptr && !running_budget->allows(bytes)) {
        throw MemoryExceeded{};
    }
}

void check_memory_held() {
    if (running_budget != nullptr && !running_budget->still_within()) {
        throw MemoryExceeded{};
    }
}

void MemoryBudget::look() {
    const std::size_t now = resident_bytes();
    _grown = now > _baseline ? now - _baseline : 0;
    _unseen = 0;
}

bool MemoryBudget::allows(std::size_t bytes) {
    if (bytes > _limit) {
        return false;
    }
    _unseen += bytes;
    if (_unseen < _look_every && _grown + _unseen <= _limit) {
        return true;
    }
    look();
    return _grown + bytes <= _limit;
}

bool MemoryBudget::still_within() {
    look();
    // A long list's block comes in huge pages, so the process may hold up to one huge page
    // more than the elements announced so far; that much is left to the list's own check,
    // which names the statement that grew it.
    return _grown <= _limit + BIG_BLOCK_BYTES;
}

std::string memory_error_message(std::size_t limit) {
    const std::size_t mib = limit >> 20;
    return compose(ERR_MEMORY, "程序用的内存超过了上限 " + std::to_string(mib) +
                                   " MiB（文字或列表越变越大，可能是循环里在不停地加长）");
}

}  // namespace vok
