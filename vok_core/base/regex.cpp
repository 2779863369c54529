// The PCRE2 wrapper: Unicode-aware patterns (PCRE2_UTF | PCRE2_UCP), JIT-compiled when
// possible, matched with per-thread match data so that one Regex serves every thread.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/pattern.h"

#include <stdexcept>
#include <string>

#include "base/text.h"

namespace vok {

namespace {

pcre2_code* compile(std::string_view pattern, uint32_t options) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     options, &error, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::logic_error("regex compile error at offset " + std::to_string(offset) + ": " +
                               reinterpret_cast<const char*>(message) + " in pattern: " +
                               std::string(pattern));
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // failure (no JIT on this platform) is fine
    return code;
}

std::string engine_message(int code) {
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(code, message, sizeof message) < 0) {
        return "regex engine error " + std::to_string(code);
    }
    return reinterpret_cast<const char*>(message);
}

// The compiled matcher keeps its backtracking on a stack of its own, which starts small
// and grows up to the maximum, reserved but only taken as it is used. The language's own
// patterns need little of it however long the line; a pattern that repeats a group holds
// about 32 bytes per repetition, so 64 MiB lasts for a line of two million characters,
// where the default (32 KiB on the machine stack) gave up at about a thousand. Beyond it
// the interpreter takes over (see Regex::run).
constexpr size_t JIT_STACK_START = 32 * 1024;
constexpr size_t JIT_STACK_MAX = 64 * 1024 * 1024;

uint32_t default_match_limit() {
    uint32_t limit = 0;
    pcre2_config(PCRE2_CONFIG_MATCHLIMIT, &limit);
    return limit;
}

// Per-thread match resources, made once per thread and freed when the thread ends. The
// match data grows only for a pattern with more groups than it holds (practically never).
struct ThreadMatchState {
    pcre2_match_data* data = nullptr;
    uint32_t pairs = 0;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;

    ThreadMatchState() {
        data = pcre2_match_data_create(64, nullptr);
        pairs = 64;
        context = pcre2_match_context_create(nullptr);
        jit_stack = pcre2_jit_stack_create(JIT_STACK_START, JIT_STACK_MAX, nullptr);
        if (context && jit_stack) pcre2_jit_stack_assign(context, nullptr, jit_stack);
    }
    ~ThreadMatchState() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(jit_stack);
    }
    ThreadMatchState(const ThreadMatchState&) = delete;
    ThreadMatchState& operator=(const ThreadMatchState&) = delete;

    pcre2_match_data* data_for(uint32_t needed_pairs) {
        if (needed_pairs > pairs) {
            pcre2_match_data_free(data);
            data = pcre2_match_data_create(needed_pairs, nullptr);
            pairs = needed_pairs;
        }
        return data;
    }
};

ThreadMatchState& thread_state() {
    thread_local ThreadMatchState state;
    return state;
}

bool inside_character(std::string_view text, size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

}  // namespace

RegexFailure::RegexFailure(int code) : std::runtime_error(engine_message(code)), _code(code) {}

Subject::Subject(std::string_view text) : _text(text), _valid(is_valid_utf8(text)) {}

MatchLimitScope::MatchLimitScope(uint32_t limit) {
    if (pcre2_match_context* context = thread_state().context) {
        pcre2_set_match_limit(context, limit);
    }
}

MatchLimitScope::~MatchLimitScope() {
    if (pcre2_match_context* context = thread_state().context) {
        pcre2_set_match_limit(context, default_match_limit());
    }
}

Regex::Regex(std::string_view pattern, bool caseless) {
    const uint32_t options = PCRE2_UTF | PCRE2_UCP | (caseless ? PCRE2_CASELESS : 0u);
    code_ = compile(pattern, options);
    try {
        full_code_ = compile(pattern, options | PCRE2_ANCHORED | PCRE2_ENDANCHORED);
    } catch (...) {
        pcre2_code_free(code_);
        throw;
    }
}

Regex::~Regex() {
    pcre2_code_free(full_code_);
    pcre2_code_free(code_);
}

std::optional<Match> Regex::full_match(std::string_view subject) const { return run(Subject(subject), 0, true); }

std::optional<Match> Regex::search(std::string_view subject, size_t from) const {
    return run(Subject(subject), from, false);
}

std::optional<Match> Regex::search(const Subject& subject, size_t from) const { return run(subject, from, false); }

std::optional<Match> Regex::run(const Subject& checked, size_t from, bool anchored_full) const {
    const pcre2_code* code = anchored_full ? full_code_ : code_;
    const std::string_view subject = checked.text();
    // Text that is not UTF-8 (from a user's file) matches nothing, and no search starts
    // inside a character.
    if (!checked.valid() || from > subject.size() || inside_character(subject, from)) return std::nullopt;

    uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    ThreadMatchState& state = thread_state();
    pcre2_match_data* data = state.data_for(captures + 1);
    if (!data) return std::nullopt;

    // The subject was checked once, when the Subject was made; the engine would check the
    // whole rest of it on every call, which makes a loop of searches quadratic.
    // A data pointer of nullptr with length 0 is not allowed by PCRE2, hence the "".
    const auto* ptr = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? "" : subject.data());
    int rc = pcre2_match(code, ptr, subject.size(), from, PCRE2_NO_UTF_CHECK, data, state.context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // A subject that outgrows even the large JIT stack: the interpreter keeps its
        // backtracking frames on the heap and copes with more.
        rc = pcre2_match(code, ptr, subject.size(), from, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, data, state.context);
    }
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) throw RegexFailure(rc);

    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    const uint32_t ov_pairs = pcre2_get_ovector_count(data);
    Match m;
    const size_t groups = static_cast<size_t>(captures) + 1;
    m.groups_.resize(groups);
    // Views into the subject itself; an empty subject without storage still gives a group
    // that took part some storage, since a view without any marks a group that did not.
    const char* base = subject.data() ? subject.data() : "";
    // rc is one more than the highest group that took part (0 would mean too few pairs,
    // which data_for prevents); groups above it did not take part.
    const size_t filled = rc == 0 ? ov_pairs : static_cast<size_t>(rc);
    for (size_t n = 0; n < groups && n < filled; ++n) {
        const PCRE2_SIZE s = ov[2 * n];
        const PCRE2_SIZE e = ov[2 * n + 1];
        if (s == PCRE2_UNSET || e == PCRE2_UNSET || e < s) continue;  // e < s only via \K tricks
        m.groups_[n] = std::string_view(base + s, e - s);
    }
    m.start_ = ov[0];
    m.end_ = ov[1];
    return m;
}

}  // namespace vok
