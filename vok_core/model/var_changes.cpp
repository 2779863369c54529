// The variable watcher: one pass over an environment's variables, comparing each with what
// was reported of it last time.

#include "var_changes.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace vok {
namespace {

bool holds_list(const Value& value) { return std::holds_alternative<ListPtr>(value); }

// Reals compare by their bits, so a NaN that stays a NaN is not reported again and again.
bool same_scalar(const Value& a, const Value& b) {
    const auto* x = std::get_if<double>(&a);
    const auto* y = std::get_if<double>(&b);
    if (x && y) {
        return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*y);
    }
    return a == b;
}

// A change as a host shows it; a list brings its first items, each in its text form.
VarChange describe(const std::string& name, const Value& value, std::string text) {
    VarChange change;
    change.name = name;
    change.text = std::move(text);
    if (const auto* list = std::get_if<ListPtr>(&value)) {
        change.is_list = true;
        change.item_count = (*list)->items.size();
        for (const Value& item : (*list)->items) {
            if (change.items.size() == VarWatcher::ITEM_LIMIT) {
                break;
            }
            change.items.push_back(to_text(item));
        }
    }
    return change;
}

}  // namespace

bool VarWatcher::is_program_variable(const std::string& name) { return !name.empty() && name.front() != '_'; }

// Numbers, truth values and texts compare as values (1 and 1.0 differ, as their text forms
// do); a list is shared and changed in place, so only its text form tells.
std::optional<std::string> VarWatcher::changed_text(const Seen& seen, const Value& value) {
    if (!holds_list(value)) {
        if (seen.present && !seen.is_list && same_scalar(seen.value, value)) {
            return std::nullopt;
        }
        return to_text(value);
    }
    std::string text = to_text(value);
    if (seen.present && seen.is_list && seen.list_text == text) {
        return std::nullopt;
    }
    return text;
}

void VarWatcher::prime(const Env& env) {
    _seen.clear();
    changes(env);
}

VarChanges VarWatcher::changes(const Env& env) {
    VarChanges found;
    for (auto& [name, seen] : _seen) {
        if (seen.present && !env.find(std::string_view(name))) {
            seen.present = false;
            found.gone.push_back(name);
        }
    }
    for (const auto& [name, value] : env.vars) {
        if (!is_program_variable(name)) {
            continue;
        }
        Seen& seen = _seen[name];
        std::optional<std::string> text = changed_text(seen, value);
        if (!text) {
            continue;
        }
        seen.present = true;
        seen.is_list = holds_list(value);
        seen.value = seen.is_list ? Value{false} : value;
        seen.list_text = seen.is_list ? *text : std::string();
        found.set.push_back(describe(name, value, std::move(*text)));
    }
    auto by_name = [](const VarChange& a, const VarChange& b) { return a.name < b.name; };
    std::sort(found.set.begin(), found.set.end(), by_name);
    std::sort(found.gone.begin(), found.gone.end());
    return found;
}

}  // namespace vok
