#pragma once
// The program model hosts and the core share: the statement tree as an opaque list of
// nodes, the stage object, move, popup and output records, the environment with its host
// callbacks, diagnostics, the name rules, the stage limits and the version with its
// release notes.

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "names.h"
#include "value.h"

namespace vok {

// ---------------------------------------------------------------------------------------
// The statement tree, as hosts hold it: a list of shared nodes whose layout only the core
// sees (node.h), so that a change to a node rebuilds no host.

struct Node;
using NodePtr = std::shared_ptr<Node>;
using NodeList = std::vector<NodePtr>;

// ---------------------------------------------------------------------------------------
// Records a run produces.

struct OutputRecord {
    std::string text;
    std::optional<int> color;  // 30..37, or nothing for the default colour
    bool operator==(const OutputRecord&) const = default;
};
using OutputList = std::vector<OutputRecord>;

// A stage object: a clickable button or an item. Shared by the object list, the registry,
// the stage and running animations, so it lives as long as its last holder.
struct StageObject {
    std::string name;
    std::string text;
    std::string text_kind = "lit";  // "lit", "var" or "interpolate"
    double x = 0;                   // whole numbers except while the editor animates a slide
    double y = 0;
    Int color = 32;
    std::optional<std::string> image;
    bool hidden = false;
    bool clickable = true;
    NodeList body;   // click body
    NodeList touch;  // touch body
};
using StageObjectPtr = std::shared_ptr<StageObject>;
using StageList = std::vector<StageObjectPtr>;
using StageListPtr = std::shared_ptr<StageList>;

struct MoveRecord {
    std::string name;
    Int x = 0;
    Int y = 0;
    bool smooth = false;
    std::optional<double> duration;  // slides only; relative moves carry none
    bool has_duration = false;       // a slide always carries the key, even when it is none
};
using MoveList = std::vector<MoveRecord>;

struct PopupLine {
    std::string text;
    std::string kind;  // "txt" or "txt2"
};
struct PopupButton {
    std::string text;
    std::optional<std::string> click;
};
struct PopupToggle {
    std::string hide;
    std::string show;
};
struct PopupSpec {
    std::string title;
    std::vector<PopupLine> lines;
    std::vector<PopupButton> buttons;
    std::optional<Int> height;
    std::optional<Int> width;
    Int max = 9;
    std::optional<PopupToggle> toggle;
    std::optional<std::string> click_default;
};
struct PopupAction {
    std::string action;                // "open" or "die"
    std::shared_ptr<PopupSpec> spec;   // for "open": the spec as filled in when it ran
};
using PopupList = std::vector<PopupAction>;

// ---------------------------------------------------------------------------------------
// The environment and the host boundary.

struct MusicData {
    std::optional<std::string> file;
    std::optional<Value> value;
};

inline constexpr std::size_t DEFAULT_MEMORY_LIMIT = std::size_t{1} << 30;  // 1 GiB

struct Env;

// The records of a run while it runs, as a host that mirrors the run sees them. They
// change only on the thread that runs the program, so the host reads them there: from
// its other callbacks, which that thread calls between the statements' effects.
struct RunRecords {
    Env& env;
    StageList& stage;
    MoveList& moves;
    PopupList& popups;
};

// What a host offers a running program. Each entry is optional; the core calls only those
// that are set. All of them are called on the thread that runs the program.
struct HostCallbacks {
    std::function<void(const std::string& text, std::optional<int> color)> print;  // _print_cb
    std::function<std::string(const std::string& prompt)> input;                    // _input_cb
    std::function<void()> key_start;                                                // _key_start_cb
    std::function<std::string()> key_read;                                          // _key_read_cb
    std::function<void()> key_stop;                                                 // _key_stop_cb
    std::function<void(const std::string& action, const MusicData& data)> music;    // _music_cb
    // How a wait pauses (return early once `interrupt` is set). Unset: the core sleeps.
    std::function<void(double seconds)> sleep;
    // Called once as a whole program starts (never for an event body), with the records
    // the run fills; they stay valid until `run_vok` returns.
    std::function<void(const RunRecords& records)> run_started;
    // Set by the host (Ctrl+C, a Stop button): the run ends between statements as a user interrupt.
    std::shared_ptr<std::atomic<bool>> interrupt;
    // How many bytes a run (or an event body) may grow by before it ends with a memory error.
    std::size_t memory_limit = DEFAULT_MEMORY_LIMIT;
    // False for a host that shows every line through `print` and has no use for the list
    // afterwards (a console): the output list then stays empty, so a program may print
    // without end in fixed memory. Without `print` the records are always kept.
    bool keep_output = true;
    // Called before every statement of a run or an event body with the statement's line and
    // the environment it runs in. It may block (a pause), sleep (slow motion) or set
    // `interrupt` and return, which ends the run as a Stop does. Unset: nothing is called.
    std::function<void(int line, const Env& env)> step;
};

using FuncTable = std::unordered_map<std::string, NodePtr>;

// A slot keeps its name once made, so an entry that comes and goes (a function's
// parameter) costs no allocation after the first time.
struct VarSlot {
    std::pair<const std::string, Value> entry;
    bool present = false;
};

// The variables of one environment. Each entry sits at its name's interned number, so a
// statement that resolved its names when it was parsed reaches its value by index; hosts
// and libraries find entries by name and iterate them as (name, value) pairs. Entries are
// visited in the order of their names' numbers; every reader that shows them sorts them.
class Vars {
public:
    using value_type = std::pair<const std::string, Value>;

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Vars::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = value_type*;
        using reference = value_type&;
        iterator() = default;
        reference operator*() const { return (*_at)->entry; }
        pointer operator->() const { return &(*_at)->entry; }
        iterator& operator++() {
            ++_at;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return _at == other._at; }

    private:
        friend class Vars;
        using Base = std::vector<std::unique_ptr<VarSlot>>::const_iterator;
        iterator(Base at, Base end) : _at(at), _end(end) { skip(); }
        void skip();
        Base _at, _end;
    };
    using const_iterator = iterator;

    Value* find(Sym sym) {
        if (sym >= _slots.size() || !_slots[sym] || !_slots[sym]->present) {
            return nullptr;
        }
        return &_slots[sym]->entry.second;
    }
    const Value* find(Sym sym) const { return const_cast<Vars*>(this)->find(sym); }
    Value* find(std::string_view name);
    const Value* find(std::string_view name) const { return const_cast<Vars*>(this)->find(name); }

    void set(Sym sym, Value v);
    void set(std::string_view name, Value v) { set(intern(name), std::move(v)); }
    // Removes an entry; 1 when there was one, 0 otherwise.
    size_t erase(Sym sym);
    size_t erase(std::string_view name);

    // The slot of a name, made (holding no entry) when there is none yet; it stays where it
    // is for as long as the variables do. A call binds and restores its parameters in place.
    VarSlot& slot(Sym sym) {
        if (sym < _slots.size() && _slots[sym]) {
            return *_slots[sym];
        }
        return new_slot(sym);
    }
    // Makes the slot hold an entry or not, keeping the count.
    void set_present(VarSlot& slot, bool present) {
        if (slot.present != present) {
            slot.present = present;
            present ? ++_count : --_count;
        }
    }

    size_t size() const { return _count; }
    bool empty() const { return _count == 0; }
    iterator begin() const { return iterator(_slots.begin(), _slots.end()); }
    iterator end() const { return iterator(_slots.end(), _slots.end()); }

    Vars() = default;
    Vars(const Vars& other);
    Vars& operator=(const Vars& other);
    Vars(Vars&&) noexcept = default;
    Vars& operator=(Vars&&) noexcept = default;
    ~Vars();

private:
    VarSlot& new_slot(Sym sym);

    std::vector<std::unique_ptr<VarSlot>> _slots;
    size_t _count = 0;
};

inline void Vars::iterator::skip() {
    while (_at != _end && (!*_at || !(*_at)->present)) {
        ++_at;
    }
}

struct Env {
    Vars vars;  // user variables and the value entries
    HostCallbacks host;
    StageListPtr buttons;               // __buttons__: the run's very object list
    std::shared_ptr<FuncTable> funcs;   // __funcs__: made by the first definition that runs

    const Value* find(std::string_view name) const { return vars.find(name); }
    Value* find(std::string_view name) { return vars.find(name); }
    const Value* find(Sym sym) const { return vars.find(sym); }
    Value* find(Sym sym) { return vars.find(sym); }
    void set(std::string_view name, Value v) { vars.set(name, std::move(v)); }
    void set(Sym sym, Value v) { vars.set(sym, std::move(v)); }
};
using EnvPtr = std::shared_ptr<Env>;

// ---------------------------------------------------------------------------------------
// Diagnostics and statement results.

struct Diag {
    int line = -1;
    std::string message;
    bool operator==(const Diag&) const = default;
};

// ---------------------------------------------------------------------------------------
// Names, limits, version.

inline constexpr std::string_view NAME_PATTERN = "[A-Za-z_][A-Za-z0-9_]*";
extern const std::vector<std::string> RESERVED_NAMES;
// A message when the name (compared in lower case) is reserved, nothing otherwise.
std::optional<std::string> _name_reserved(std::string_view name);
bool is_name(std::string_view s);

inline constexpr int X_MIN = -240;
inline constexpr int X_MAX = 240;
inline constexpr int Y_MIN = -180;
inline constexpr int Y_MAX = 180;
template <typename T>
constexpr T _clamp(T v, T lo, T hi) { return std::max(lo, std::min(hi, v)); }

inline constexpr std::string_view VOK_VERSION = "1.2";
extern const std::vector<std::string> CHANGELOG;

inline const std::string CHINESE_NAME_LINE_MESSAGE =
    "名字不能用中文（公告规则：变量名/按钮名/函数名只能字母开头，由字母、数字、下划线组成）: ";
inline const std::string CHINESE_NAME_STATEMENT_MESSAGE =
    "名字不能是中文（公告规则：变量名/按钮名只能用字母开头，字母、数字、下划线组成）: ";

}  // namespace vok
