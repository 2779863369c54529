/*
 * Gives the node kinds their names, checks variable names, holds the release-note rows, and
 * implements the variable environment and node storage. Vars keeps one slot per interned symbol
 * number, indexed by that number, with a present flag and a running count of present variables.
 * Node stores color or count inline when it fits in 32 bits, and its destructor frees a deep tree
 * without recursion. The names table, the Vars slots and the node records all take their numbers
 * from the interned symbols or the VOK_NODE_KINDS list.
 */
#include "model.h"

#include <array>

#include "model/node.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

// This is built from the same VOK_NODE_KINDS list as the NodeKind enum, so entry i is the name of
// kind i. kind_name and kind_from_name both rely on that shared order.
constexpr std::array KIND_NAMES = {
#define VOK_KIND_NAME(k) #k,
    VOK_NODE_KINDS(VOK_KIND_NAME)
#undef VOK_KIND_NAME
};

// Release notes: version in 9 columns, date in 14, then the announcement.
std::string padded(std::string_view text, size_t width) {
    // This never truncates: a text at or past `width` comes back whole, which pushes the next
    // column right. For example, padded("1.2", 9) gives "1.2" followed by six spaces.
    std::string out(text);
    if (out.size() < width) {
        out.append(width - out.size(), ' ');
    }
    return out;
}

// For example, ("1.2", "2026/8/11", note) gives the version in columns 0–8, the date in 9–22 and
// the note from column 23 on.
std::string changelog_row(std::string_view version, std::string_view date, std::string_view note) {
    return padded(version, 9) + padded(date, 14) + std::string(note);
}

}  // namespace

// The index is not bounds-checked, so `kind` must be one of the enum's values.
const char* kind_name(NodeKind kind) { return KIND_NAMES[static_cast<size_t>(kind)]; }

// This is a linear, case-sensitive exact match; an unknown name gives nullopt.
std::optional<NodeKind> kind_from_name(std::string_view name) {
    for (size_t i = 0; i < KIND_NAMES.size(); ++i) {
        if (name == KIND_NAMES[i]) {
            return static_cast<NodeKind>(i);
        }
    }
    return std::nullopt;
}

const std::vector<std::string> RESERVED_NAMES = {
    "x", "y", "xy", "if", "def", "die", "for", "key", "else", "open", "wait", "break", "input", "print", "import", "return",
};

// The comparison runs on the ASCII-lowercased name, so "If" or "PRINT" are reserved too, while the
// message quotes the name as written. x, y and xy get their own coordinate message; a name that is
// not reserved gives nullopt.
std::optional<std::string> _name_reserved(std::string_view name) {
    const std::string lower = ascii_lower(name);
    for (const auto& word : RESERVED_NAMES) {
        if (lower != word) {
            continue;
        }
        if (word == "x" || word == "y" || word == "xy") {
            return "'" + std::string(name) + "' 是坐标保留字：只能读按钮坐标（如 x(球)），不能当变量名";
        }
        return "'" + std::string(name) + "' 是 VOK 关键词，不能当变量名";
    }
    return std::nullopt;
}

bool is_name(std::string_view s) {
    // The pattern is compiled once, on the first call. full_match requires the whole text to
    // match.
    static const Regex name_re{NAME_PATTERN};
    return name_re.full_match(s).has_value();
}

// These rows are built during static initialisation and run from newest to oldest.
const std::vector<std::string> CHANGELOG = {
    changelog_row("1.2", "2026/8/11",
                  "文字插值：弹窗（<txt>、<txt2>、<ti>、<bot>、<cil> 标签）和舞台按钮文字里可写 str 变量 或 "
                  "str(表达式)，运行时变成文字；以前这样的片段会原样显示"),
    changelog_row("1.1", "2026/8/9",
                  "新增 /len/ 与 /str/ 命令族（长度、按下标 0 起取字、包含判断、大小写转换、列表追加与替换）；"
                  "运行时错误现在显示真实行号，不再是行号减一；print 里写改写命令会给出清楚的提示，不再是 "
                  "\"Signal unknown\"；手机版新增更新日志窗口，读取 vok_core 的 CHANGELOG，与电脑版同一份；"
                  "提示文字必须写在引号里"),
    changelog_row("1.0", "2026/8/7", "VOK 首个正式稳定版（V1.0）：语法库与官网文档同步更新至 V1.0；版本号升位 0.9 → 1.0"),
    changelog_row("0.9", "2026/8/5",
                  "新增按钮/物品文字可选（/bot/名字/txt//x=0/y=0 无文字纯色块）；自定义库（自己用 Python 写库放 lib/ "
                  "目录，import 库名 即可用）；修复 17 个 Bug（注释引号感知剥离、for/wait 上限、重复按钮名/else 校验、== "
                  "提示、数字开头算术、列表引号内逗号、or/and 不误切、函数参数恢复、色号范围、math "
                  "除零/取余零/负数指数）；控制流升级（函数体内支持 if/else/for；if 条件支持字面量比较如 if "
                  "1=1:）；键盘小游戏示例；wait 支持小数秒；/m/ 坐标支持变量；命名规则公告（变量/按钮/函数名只能用字母开头，"
                  "字母数字下划线，不能用中文）"),
    changelog_row("0.8", "2026/8/5",
                  "新增 input 询问用户；按键检测 import vok-key（open key、把按键读进变量、die key）；方括号列表，"
                  "print(str a) 用 \",\" 连起来打印，print(int 0 a) 按下标打印；行内注释符 ←；程序运行时实时输出；"
                  "经典猜数字示例；/m/ 音乐（音量、速度、暂停；仅支持 MP3 文件）"),
    changelog_row("0.7", "2026/8/3",
                  "新增随机数 import bm；触碰事件 /e/名字/e/#语句；坐标移动 import xym；拼接 字and变量；比较运算 import "
                  "vok-if（> < >= <= or and）"),
    changelog_row("0.6", "2026/8/3", "新增弹窗语法 import pop + {pop}...{pop}；官网在线编程；积分制仅在线版"),
    changelog_row("0.5", "2026/8/3",
                  "新增显示语法 /L/名字/L/；for 只认 for(次数):；函数内可改全局变量；IDE 项目面板；按钮高亮 import botlight"),
    changelog_row("0.4", "2026/8/2", "新增物品语法 /p/；代码补全与语法高亮；.ovk 可打包 exe"),
    changelog_row("0.3", "2026/8/2", "新增更新日志功能；按钮图片支持所有格式（通过图片解码库）；函数体可以写在后面缩进的行里"),
    changelog_row("0.2", "2026/8/2", "自定义函数 /def/；注释改 ^注释^；wait(n) 动画时长"),
    changelog_row("0.1", "2026/8/1", "首个版本：print / 变量 / if / for / 按钮 / 移动语法"),
};

// This looks the name up without interning it, so a name never seen has no slot and the table does
// not grow.
Value* Vars::find(std::string_view name) {
    auto sym = interned(name);
    return sym ? find(*sym) : nullptr;
}

// The slot vector grows to sym + 1. A new slot, or an absent one made present again, adds to the
// count; overwriting a present variable leaves the count as it is.
void Vars::set(Sym sym, Value v) {
    if (sym >= _slots.size()) {
        _slots.resize(sym + 1);
    }
    auto& slot = _slots[sym];
    if (!slot) {
        slot.reset(new VarSlot{{name_of(sym), std::move(v)}, true});
        ++_count;
        return;
    }
    slot->entry.second = std::move(v);
    if (!slot->present) {
        slot->present = true;
        ++_count;
    }
}

// This makes an absent slot holding Int 0 without counting it. An existing slot is returned
// whether or not it is present.
VarSlot& Vars::new_slot(Sym sym) {
    if (sym >= _slots.size()) {
        _slots.resize(sym + 1);
    }
    auto& slot = _slots[sym];
    if (!slot) {
        slot.reset(new VarSlot{{name_of(sym), Int{0}}, false});
    }
    return *slot;
}

// The VarSlot object is kept and only marked absent, so a reference to it stays valid. The result
// is the number of variables removed: 0 or 1.
size_t Vars::erase(Sym sym) {
    if (sym >= _slots.size() || !_slots[sym] || !_slots[sym]->present) {
        return 0;
    }
    VarSlot& slot = *_slots[sym];
    slot.present = false;
    slot.entry.second = Int{0};  // lets go of a list it held
    --_count;
    return 1;
}

size_t Vars::erase(std::string_view name) {
    auto sym = interned(name);
    return sym ? erase(*sym) : 0;
}

Vars::Vars(const Vars& other) { *this = other; }

// The new slot vector is built in full before it replaces the old one. Each VarSlot is copied, so
// a list it holds is shared by both environments.
Vars& Vars::operator=(const Vars& other) {
    if (this == &other) {
        return *this;
    }
    std::vector<std::unique_ptr<VarSlot>> slots(other._slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        if (other._slots[i]) {
            slots[i].reset(new VarSlot(*other._slots[i]));
        }
    }
    _slots = std::move(slots);
    _count = other._count;
    return *this;
}

// release_list_cycles clears lists reachable only from these values, which breaks cycles that
// shared ownership alone would never free.
Vars::~Vars() {
    // Lists that hold themselves or each other go with the environment that held them.
    std::vector<const Value*> values;
    for (const auto& slot : _slots) {
        if (slot && slot->present && is_list(slot->entry.second)) {
            values.push_back(&slot->entry.second);
        }
    }
    release_list_cycles(values);
}

// This empty record is what more() returns for a node without one, so reading a rare field needs
// no allocation.
const NodeMore Node::NO_MORE{};

// The place that held this field before is cleared first, which frees `_small` when it held this
// same field. A value that fits goes inline only while `_small` is free. For example,
// set_color(32) followed by set_count(3) stores the count out of line.
void Node::set_small(Small which, Boxed<Int> NodeMore::*field, std::optional<Int> v) {
    if (_small_holds == which) {
        _small_holds = Small::none;
    }
    if (_more) {
        (*_more).*field = std::nullopt;
    }
    if (!v) {
        return;
    }
    // For example, 5000000000 does not fit in 32 bits and goes to NodeMore even when `_small` is
    // free.
    const bool fits = *v >= INT32_MIN && *v <= INT32_MAX;
    if (fits && _small_holds == Small::none) {
        _small = static_cast<std::int32_t>(*v);
        _small_holds = which;
    } else {
        edit_more().*field = *v;
    }
}

// Children are moved into `pending` and handled one by one. A child with no other owner gives up
// its own children before it is dropped, so its destructor finds empty lists and returns at the
// check above.
Node::~Node() {
    if (body.empty() && !_more) {
        return;
    }
    NodeList pending;
    const auto take = [&pending](Node& node) {
        const auto take_list = [&pending](NodeList& list) {
            std::move(list.begin(), list.end(), std::back_inserter(pending));
            list.clear();
        };
        take_list(node.body);
        if (node._more) {
            take_list(node._more->else_body);
            take_list(node._more->touch);
        }
    };
    take(*this);
    while (!pending.empty()) {
        NodePtr node = std::move(pending.back());
        pending.pop_back();
        // A node someone else still holds keeps its children; that holder frees them.
        if (node && node.use_count() == 1) {
            take(*node);
        }
    }
}

}  // namespace vok
