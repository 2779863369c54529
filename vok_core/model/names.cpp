/*
 * Interns names: each distinct name gets a number from 1 up, with 0 set aside as NO_SYM, and
 * numbers are never reused or removed. The table is shared by the whole process. Lookups take a
 * shared lock and additions take an exclusive one.
 */
#include "names.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace vok {
namespace {

struct NameTable {
    std::shared_mutex mutex;
    // A deque never moves its elements on emplace_back, so the string_view keys in `numbers` stay
    // valid.
    std::deque<std::string> names{""};  // number 0 is NO_SYM
    std::unordered_map<std::string_view, Sym> numbers;  // views into `names`, which never move
};

NameTable& table() {
    static NameTable* t = new NameTable();  // never destroyed: runs may end after static teardown
    return *t;
}

}  // namespace

std::optional<Sym> interned(std::string_view name) {
    NameTable& t = table();
    std::shared_lock lock(t.mutex);
    auto it = t.numbers.find(name);
    if (it == t.numbers.end()) {
        return std::nullopt;
    }
    return it->second;
}

// After the fast shared lookup, the name is checked again under the exclusive lock, because
// another thread may have added it between the two locks. For example, the first name interned
// gets 1.
Sym intern(std::string_view name) {
    if (auto known = interned(name)) {
        return *known;
    }
    NameTable& t = table();
    std::unique_lock lock(t.mutex);
    auto it = t.numbers.find(name);
    if (it != t.numbers.end()) {
        return it->second;
    }
    const Sym sym = static_cast<Sym>(t.names.size());
    t.names.emplace_back(name);
    t.numbers.emplace(t.names.back(), sym);
    return sym;
}

std::string name_of(Sym sym) {
    NameTable& t = table();
    std::shared_lock lock(t.mutex);
    // A number never handed out, or 0, gives an empty string.
    return sym < t.names.size() ? t.names[sym] : std::string();
}

}  // namespace vok
