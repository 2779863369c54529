#pragma once
// How much a run may hold. Texts and lists grow without bound under a program's control
// (a text that doubles in a loop passes a gigabyte in thirty passes), so every run has a
// limit, and a statement that would pass it ends the run with a message instead of the
// process ending for want of memory.
//
// The account is kept cheaply: a statement that is about to make a text or a list larger
// announces the bytes, and the process's resident memory is looked at only after enough
// of them have been announced (and now and then between statements, for what grows
// unannounced: printed records, library values). A look costs a few microseconds.

#include <cstddef>
#include <new>
#include <string>

#include "base/errors.h"
#include "value.h"

namespace vok {

// Raised where a statement would grow past the run's limit but cannot return a message
// (deep inside an evaluation, a text form, a library's call); the walk reports it as the
// memory error of the statement that was running, as it does any other failed allocation.
struct MemoryExceeded : std::bad_alloc {
    const char* what() const noexcept override { return "memory limit of the run reached"; }
};

// The budget of the walk running on this thread is the one that growth anywhere on the
// thread is charged to: a budget stands for its walk from its making to its end, and a
// walk started inside another (an event body a library runs) stands for the inner one
// until it ends.
class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t limit);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // The budget of the walk running on this thread, or null outside a walk.
    static MemoryBudget* running();

    // Before a value grows by `bytes`: false when the run would then hold more than its limit.
    bool allows(std::size_t bytes);
    // Looks at the process now: false when the run already holds more than its limit.
    bool still_within();
    std::size_t limit() const { return _limit; }

private:
    void look();

    std::size_t _limit;
    std::size_t _baseline;   // resident bytes of the process when the run began
    std::size_t _grown = 0;  // growth over the baseline at the last look
    std::size_t _unseen = 0; // bytes announced since the last look
    std::size_t _look_every;
    MemoryBudget* _outer;  // the budget that was running on this thread before this one
};

// Before growing by `bytes` where no message can be returned: throws MemoryExceeded when
// the running walk's budget does not allow it. Outside a walk nothing is counted.
void claim_memory(std::size_t bytes);
// After code the core does not see into (a library's call): throws MemoryExceeded when
// the running walk already holds more than its limit.
void check_memory_held();

// The bytes a value adds where it is stored: its slot and the characters of a text (a
// list is shared by reference, never copied).
inline std::size_t stored_bytes(const Value& v) {
    return sizeof(Value) + (is_text(v) ? std::get<Text>(v).size() : 0);
}

// The resident memory of this process in bytes, or 0 when it cannot be known.
std::size_t resident_bytes();

// The message of a statement that would pass the limit: "Memory overflow. 内存溢出（装不下了）。 ..."
std::string memory_error_message(std::size_t limit);

}  // namespace vok
