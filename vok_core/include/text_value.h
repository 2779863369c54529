#pragma once
// The text a value holds: UTF-8 bytes, changed after they are made only by a case change
// of ASCII letters on the holder's own copy. A text of up to 15
// bytes (most words, names and numbers) sits inside the value itself; a longer one lives
// in one heap block of its own, its length at the front. Sixteen bytes in all, so that a
// value holding a text stays small (a list of a million elements is a million values).
// Every copy has bytes of its own, as a copied text takes memory of its own in a run's
// account.
//
// Layout: the last byte tells the two apart. Inline, it is 15 minus the length, so a text
// of exactly 15 bytes ends on a zero and every text has a terminating zero after it (all
// bytes between the text and the last one are zero). On
// the heap, it is HEAP and the first eight bytes point at the block.

#include <compare>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace vok {

class Text {
public:
    Text() noexcept { _set_inline_size(0); }
    Text(std::string_view s) { _assign(s.data(), s.size()); }
    Text(const std::string& s) : Text(std::string_view(s)) {}
    Text(const char* s) : Text(std::string_view(s)) {}
    Text(const Text& other) {
        if (other._on_heap()) {
            _assign(other.data(), other.size());
        } else {
            std::memcpy(_raw, other._raw, SIZE);
        }
    }
    Text(Text&& other) noexcept {
        std::memcpy(_raw, other._raw, SIZE);
        other._set_inline_size(0);
    }
    Text& operator=(const Text& other) {
        Text copy(other);
        swap(copy);
        return *this;
    }
    Text& operator=(Text&& other) noexcept {
        Text taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~Text() { _release(); }

    // A text of `length` bytes that `fill(char* bytes)` writes, made in one go.
    template <typename Fill>
    static Text made(std::size_t length, Fill&& fill) {
        Text out;
        fill(out._reserve(length));
        return out;
    }
    // The pieces one after another (a join, a sum of texts).
    template <typename Pieces>
    static Text joined(const Pieces& pieces) {
        std::size_t length = 0;
        for (std::string_view piece : pieces) {
            length += piece.size();
        }
        return made(length, [&pieces](char* at) {
            for (std::string_view piece : pieces) {
                if (!piece.empty()) {
                    std::memcpy(at, piece.data(), piece.size());
                    at += piece.size();
                }
            }
        });
    }

    void swap(Text& other) noexcept {
        char held[SIZE];
        std::memcpy(held, _raw, SIZE);
        std::memcpy(_raw, other._raw, SIZE);
        std::memcpy(other._raw, held, SIZE);
    }

    const char* data() const noexcept { return _on_heap() ? _chars_of(_block()) : _raw; }
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept { return _on_heap() ? _block()->size : INLINE_MAX - _tag(); }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    // Turns every ASCII letter to upper (or lower) case in place; false, with the text as it
    // was, when it holds any other character than ASCII.
    bool change_ascii_case(bool upper) noexcept;

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept { return a.view() <=> b.view(); }
    friend std::strong_ordering operator<=>(const Text& a, std::string_view b) noexcept { return a.view() <=> b; }

private:
    static constexpr std::size_t SIZE = 16;
    static constexpr std::size_t INLINE_MAX = SIZE - 1;
    static constexpr unsigned char HEAP = 0xFF;

    struct Block {
        std::size_t size;
    };
    static char* _chars_of(Block* b) { return reinterpret_cast<char*>(b + 1); }

    unsigned char _tag() const noexcept { return static_cast<unsigned char>(_raw[INLINE_MAX]); }
    bool _on_heap() const noexcept { return _tag() == HEAP; }
    Block* _block() const noexcept {
        Block* b;
        std::memcpy(&b, _raw, sizeof b);
        return b;
    }
    // Every byte past an inline text is zero (up to the length byte), so the whole buffer
    // can be read as two words.
    void _set_inline_size(std::size_t n) noexcept {
        std::memset(_raw, 0, SIZE);
        _raw[INLINE_MAX] = static_cast<char>(INLINE_MAX - n);
    }

    // Room for `n` bytes, for the caller to fill; whatever the text held is not freed.
    char* _reserve(std::size_t n) {
        if (n <= INLINE_MAX) {
            _set_inline_size(n);
            return _raw;
        }
        auto* b = static_cast<Block*>(::operator new(sizeof(Block) + n + 1));
        b->size = n;
        _chars_of(b)[n] = '\0';
        std::memcpy(_raw, &b, sizeof b);
        _raw[INLINE_MAX] = static_cast<char>(HEAP);
        return _chars_of(b);
    }
    void _assign(const char* s, std::size_t n) {
        char* at = _reserve(n);
        if (n > 0) {
            std::memcpy(at, s, n);
        }
    }
    void _release() noexcept {
        if (_on_heap()) {
            ::operator delete(_block());
        }
    }

    alignas(8) char _raw[SIZE];
};

}  // namespace vok
