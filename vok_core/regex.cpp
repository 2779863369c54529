// The PCRE2 wrapper: Unicode-aware patterns (PCRE2_UTF | PCRE2_UCP), JIT-compiled when
// possible, matched with per-thread match data so that one Regex serves every thread.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "pattern.h"

#include <stdexcept>
#include <string>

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
        // The default JIT stack (32 KiB on the machine stack) is small for long subjects;
        // a larger one keeps deep backtracking from failing with a stack-limit error.
        jit_stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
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

}  // namespace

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

std::optional<Match> Regex::full_match(std::string_view subject) const { return run(subject, 0, true); }

std::optional<Match> Regex::search(std::string_view subject, size_t from) const {
    return run(subject, from, false);
}

std::optional<Match> Regex::run(std::string_view subject, size_t from, bool anchored_full) const {
    const pcre2_code* code = anchored_full ? full_code_ : code_;
    if (from > subject.size()) return std::nullopt;

    uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    ThreadMatchState& state = thread_state();
    pcre2_match_data* data = state.data_for(captures + 1);
    if (!data) return std::nullopt;

    // No PCRE2_NO_UTF_CHECK: PCRE2 validates the subject, and a subject with invalid UTF-8
    // (from a user's file) makes the match fail with an error code, which means no match.
    // A data pointer of nullptr with length 0 is not allowed by PCRE2, hence the "".
    const auto* ptr = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? "" : subject.data());
    int rc = pcre2_match(code, ptr, subject.size(), from, 0, data, state.context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // Very long subjects can outgrow the JIT stack; the interpreter keeps its
        // backtracking frames on the heap and copes with far more.
        rc = pcre2_match(code, ptr, subject.size(), from, PCRE2_NO_JIT, data, state.context);
    }
    if (rc < 0) return std::nullopt;  // PCRE2_ERROR_NOMATCH, bad UTF-8, limits: all no match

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
