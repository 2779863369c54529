#pragma once
// Which program variables changed between two looks at an environment, for hosts that
// show a program's variables while it runs (a trace, a variables pane).
//
// The watcher remembers what it last reported of each variable: numbers, truth values and
// texts as they were, lists by their text form. A look walks the variables once and copies
// only what changed, so a program that sets one variable a million times costs a million
// small comparisons, not a million copies of the environment. Entries whose names begin
// with an underscore are the system's own and are never reported.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model.h"

namespace vok {

// A variable that is new or holds something else than at the previous look.
struct VarChange {
    std::string name;
    std::string text;  // the text form, as print shows it
    // For a list: how many items it has and the text forms of the first ITEM_LIMIT of them.
    bool is_list = false;
    std::size_t item_count = 0;
    std::vector<std::string> items;
    bool operator==(const VarChange&) const = default;
};

struct VarChanges {
    std::vector<VarChange> set;     // sorted by name
    std::vector<std::string> gone;  // variables that no longer exist (a call's parameters), sorted
    bool empty() const { return set.empty() && gone.empty(); }
};

class VarWatcher {
public:
    // How many of a list's items a change carries.
    static constexpr std::size_t ITEM_LIMIT = 200;

    // Takes the variables as they are now as seen, so that only later changes are reported
    // (a host primes with the entries a run starts with, such as the version).
    void prime(const Env& env);
    // What changed since the previous look (or since priming); the first look without
    // priming reports every program variable. Call it on the thread that runs the program,
    // or while that thread waits.
    VarChanges changes(const Env& env);
    // Forgets everything seen, for a new run.
    void clear() { _seen.clear(); }

    static bool is_program_variable(const std::string& name);

private:
    // What was last reported of one variable: the value itself, or for a list its text form
    // (holding the list would keep it alive after the program dropped it).
    struct Seen {
        Value value;
        std::string list_text;
        bool is_list = false;
        bool present = false;
    };
    // The variable's text form when it differs from what was seen, nothing when it is the same.
    static std::optional<std::string> changed_text(const Seen& seen, const Value& value);

    std::unordered_map<std::string, Seen> _seen;
};

}  // namespace vok
