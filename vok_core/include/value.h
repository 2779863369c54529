#pragma once
// The values a VOK program computes with.
//
// A value is one of five kinds: a whole number (Int, 64-bit, arithmetic on it is checked
// so an overflow is reported instead of wrapping), a real (IEEE double), a text (UTF-8),
// a list and a truth value. Lists are held by reference: every holder of a ListPtr sees
// the same elements, so appending through one variable shows through all the others.
// Truth, the text form and the reading of numbers from text live here as free functions
// because every statement family converts through exactly these rules.

#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "list_items.h"
#include "text_value.h"

namespace vok {

using Int = std::int64_t;
struct List;
using ListPtr = std::shared_ptr<List>;
using Value = std::variant<Int, double, Text, ListPtr, bool>;
// Three words: a list of a million numbers takes 24 MB of slots, and every slot a list
// grows into is a fresh page the process must be given.
static_assert(sizeof(Value) == 24, "a value grew past three words");

// A list's elements. Appending never moves the elements already there (a list grows in
// blocks that double in size), so a long list grows without copying itself again and again.
using ListItems = BlockList<Value>;

struct List {
    ListItems items;

    List() = default;
    explicit List(std::vector<Value> values)
        : items(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end())) {}
    List(const List&) = default;
    List(List&&) = default;
    List& operator=(const List&) = default;
    List& operator=(List&&) = default;
    // Frees nested lists one after another, so a list nested a million deep does not
    // exhaust the stack when it goes.
    ~List();
};

// Called by a holder of values that is going away (the variables of an environment):
// empties the lists reachable from `values` that nothing else holds, so lists that hold
// themselves or each other are freed with their last holder instead of keeping each
// other alive. Lists that something else still holds, and all they hold, stay as they are.
void release_list_cycles(const std::vector<const Value*>& values);

// Called where a list that already exists comes to hold another list, the only way lists
// come to hold themselves: while a walk runs, the list is remembered, and lists that hold
// each other and that nothing else holds any more are emptied now and then, so a program
// that drops such lists over and over runs in the memory of the ones it keeps.
void note_list_holder(const ListPtr& holder);

class MemoryBudget;

// A text form longer than the run may hold. It is refused before any of it is written; the
// run ends with the memory message.
struct TextFormTooLong : std::bad_alloc {
    const char* what() const noexcept override { return "text form too long"; }
};

// What long work on values looks at on this thread while it lasts: the host's stop flag,
// how long a text form may grow, and the lists that came to hold lists. A walk keeps one
// for as long as it runs; a host keeps one with a short limit while it writes values for
// its window. Without one, nothing stops the work and a text form may be 1 GiB long.
class ValueWatch {
public:
    ValueWatch(const std::atomic<bool>* stop, std::size_t text_limit, MemoryBudget* budget = nullptr);
    // Empties the dropped cycles of the lists noted since the last time.
    ~ValueWatch();
    ValueWatch(const ValueWatch&) = delete;
    ValueWatch& operator=(const ValueWatch&) = delete;

    static ValueWatch* current();
    // Ends the run as a user interrupt once the host has asked it to stop.
    void check_stop() const;
    // Whether a text form of `bytes` may be made now.
    bool allows_text(std::size_t bytes) const;
    std::size_t text_limit() const { return _text_limit; }
    void note_holder(const ListPtr& holder);
    // Empties the lists among (and under) the noted ones that only each other hold.
    void gather_cycles();

private:
    const std::atomic<bool>* _stop;
    std::size_t _text_limit;
    MemoryBudget* _budget;
    ValueWatch* _outer;
    std::unordered_map<const List*, std::weak_ptr<List>> _holders;
    std::size_t _weight = 0;  // slots the holders noted since the last gathering had then
    std::size_t _due;         // the weight at which the next gathering runs
    std::uint32_t _notes_unlooked = 0;
    std::size_t _resident_after_gathering;

    bool grew_a_lot();
};

inline ListPtr make_list(std::vector<Value> items = {}) {
    return std::make_shared<List>(std::move(items));
}

inline bool is_int(const Value& v) { return std::holds_alternative<Int>(v); }
inline bool is_real(const Value& v) { return std::holds_alternative<double>(v); }
inline bool is_text(const Value& v) { return std::holds_alternative<Text>(v); }
inline bool is_list(const Value& v) { return std::holds_alternative<ListPtr>(v); }
inline bool is_bool(const Value& v) { return std::holds_alternative<bool>(v); }

// The kind name shown to hosts: "int", "real", "text", "list" or "bool".
const char* kind_name(const Value& v);

// False for 0, 0.0 (either sign), "", [] and false; true for everything else.
bool truthy(const Value& v);

// Two lists of the same length with equal elements in order: two lists among the
// elements compared in the same way, any other two by `same`. Nothing when the comparison
// comes back to a pair of lists it is still comparing (lists that hold themselves).
// Lists shared many times over are compared once each.
std::optional<bool> lists_equal(const List& a, const List& b, bool (*same)(const Value&, const Value&));

// The text form: how a value is printed, joined and shown. A list's form longer than the
// watch of this thread allows is refused with TextFormTooLong before it is made.
std::string to_text(const Value& v);
// Reals as the shortest digits that read back to the same double (3.0, 1e+16, 1e-05).
std::string real_to_text(double d);
// The bracket form of a list: [1, 'a', [2]].
std::string list_to_text(const List& list);
// The length in bytes of the text form, or `cap` when it is `cap` or longer. A list met
// again through other paths is measured once, so the lists a few doublings of `a = [a, a]`
// make take as many steps as there are lists, not as there are brackets to write.
std::size_t text_form_length(const Value& v, std::size_t cap);
// The text form cut after about `max_bytes` (at a character's end) with "…" appended when
// cut; the work stops where the text does, however large the value.
std::string text_preview(const Value& v, std::size_t max_bytes);
// A text as it stands inside a printed list: quoted, with backslash escapes.
std::string quoted_text(std::string_view s);

// Reads a trimmed text as a number: a real when it holds ".", an integer otherwise.
// Any Unicode decimal digit counts by its numeric value. Nothing when it is not a number.
std::optional<Value> number_from_text(std::string_view text);
// Reads a text as a real the way comparisons do: like number_from_text, but the point may
// be missing (so "5" and "1e3" read as reals too). Nothing when it is not a number.
std::optional<double> text_as_real(std::string_view text);
// Reads a run of Unicode decimal digits (as matched by \d+) into an Int; nothing on overflow.
std::optional<Int> int_from_digits(std::string_view digits);

}  // namespace vok
