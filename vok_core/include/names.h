#pragma once
// Variable names interned once: the parser turns every name a statement reads or writes
// into a small number, and the environment keeps its entries in a table indexed by that
// number, so a running statement finds its variable without hashing or comparing text.
// The numbers are process-wide (the same name has the same number in every parse), and
// the table of names only grows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vok {

using Sym = std::uint32_t;
inline constexpr Sym NO_SYM = 0;  // "not resolved": the reader looks the name up by its text

// The number of a name, given it on first sight. Thread-safe.
Sym intern(std::string_view name);
// The number of a name seen before, or nothing (then no environment holds it). Thread-safe.
std::optional<Sym> interned(std::string_view name);
// The name a number stands for.
std::string name_of(Sym sym);
// The number a resolved field carries, or the name's own number when the field is unset.
inline Sym sym_or(Sym sym, std::string_view name) { return sym != NO_SYM ? sym : intern(name); }

}  // namespace vok
