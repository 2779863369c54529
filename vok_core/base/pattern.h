#pragma once
// A compiled PCRE2 pattern with Unicode-aware classes (\d, \s, \w and \b follow Unicode).
// Every pattern is compiled once, as a function-local static, and JIT-compiled when the
// platform allows; matching is thread-safe because match data is per thread.
//
// A subject that is not valid UTF-8 matches nothing. When the engine itself gives up (a
// match limit, an exhausted stack), matching throws RegexFailure: a line that cannot be
// read is reported as such, never taken for a line that does not match.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace vok {

class Match {
public:
    // Group n, or an empty view when the group did not take part.
    std::string_view operator[](size_t n) const { return n < groups_.size() ? groups_[n] : std::string_view{}; }
    bool has(size_t n) const { return n < groups_.size() && groups_[n].data() != nullptr; }
    size_t start() const { return start_; }
    size_t end() const { return end_; }
    size_t size() const { return groups_.size(); }

private:
    friend class Regex;
    std::vector<std::string_view> groups_;  // a group that did not take part has no data at all
    size_t start_ = 0;
    size_t end_ = 0;
};

// The engine gave up on a subject; what() is the engine's own English message.
class RegexFailure : public std::runtime_error {
public:
    explicit RegexFailure(int code);
    int code() const { return _code; }

private:
    int _code;
};

// A subject checked once for valid UTF-8. Loops that search one text again and again from
// later offsets use it, so that each search does not check the rest of the text anew.
class Subject {
public:
    explicit Subject(std::string_view text);
    std::string_view text() const { return _text; }
    bool valid() const { return _valid; }

private:
    std::string_view _text;
    bool _valid;
};

// Lowers the engine's match limit on this thread while it lives, so that tests can make
// the engine give up on an ordinary line.
class MatchLimitScope {
public:
    explicit MatchLimitScope(uint32_t limit);
    ~MatchLimitScope();
    MatchLimitScope(const MatchLimitScope&) = delete;
    MatchLimitScope& operator=(const MatchLimitScope&) = delete;
};

class Regex {
public:
    explicit Regex(std::string_view pattern, bool caseless = false);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The pattern must match the whole subject (it is anchored at both ends).
    std::optional<Match> full_match(std::string_view subject) const;
    // The first match at or after byte offset `from`.
    std::optional<Match> search(std::string_view subject, size_t from = 0) const;
    std::optional<Match> search(const Subject& subject, size_t from = 0) const;
    bool contains(std::string_view subject) const { return search(subject).has_value(); }

private:
    std::optional<Match> run(const Subject& subject, size_t from, bool anchored_full) const;
    pcre2_real_code_8* code_ = nullptr;
    // The same pattern compiled with PCRE2_ANCHORED | PCRE2_ENDANCHORED for full_match: the
    // JIT does not support those options at match time, as compile options it does.
    pcre2_real_code_8* full_code_ = nullptr;
};

}  // namespace vok
