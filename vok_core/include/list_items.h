#pragma once
// The elements of a list: blocks that double in size (16, 32, 64, ... elements), so an
// append never moves the elements already there and takes a new block only about log2(n)
// times, and the slot of an index is found with one bit scan. A block's pages that no
// element has reached yet take no memory, so a list costs little more than its elements.
// Blocks of 2 MiB and more are given in huge pages: a long list then takes its memory in
// one fault per 2 MiB instead of one per 4 KiB, and faults are what growing costs most.

#include <bit>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace vok {

// Zeroed memory aligned to 2 MiB, advised for huge pages; the length is rounded up to
// whole huge pages. Throws std::bad_alloc when the system has no room.
void* allocate_big_block(std::size_t bytes);
void free_big_block(void* block, std::size_t bytes);
constexpr std::size_t BIG_BLOCK_BYTES = std::size_t{2} << 20;

template <typename T>
class BlockList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;

    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using Owner = std::conditional_t<Const, const BlockList, BlockList>;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;

        Iter() = default;
        Iter(Owner* owner, std::size_t index) : _owner(owner), _index(index) {}
        operator Iter<true>() const { return Iter<true>(_owner, _index); }

        reference operator*() const { return (*_owner)[_index]; }
        pointer operator->() const { return &(*_owner)[_index]; }
        reference operator[](difference_type n) const { return (*_owner)[_index + n]; }
        Iter& operator++() { ++_index; return *this; }
        Iter operator++(int) { Iter before = *this; ++_index; return before; }
        Iter& operator--() { --_index; return *this; }
        Iter operator--(int) { Iter before = *this; --_index; return before; }
        Iter& operator+=(difference_type n) { _index += n; return *this; }
        Iter& operator-=(difference_type n) { _index -= n; return *this; }
        friend Iter operator+(Iter it, difference_type n) { return it += n; }
        friend Iter operator+(difference_type n, Iter it) { return it += n; }
        friend Iter operator-(Iter it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iter& a, const Iter& b) {
            return static_cast<difference_type>(a._index) - static_cast<difference_type>(b._index);
        }
        friend bool operator==(const Iter& a, const Iter& b) { return a._index == b._index; }
        friend auto operator<=>(const Iter& a, const Iter& b) { return a._index <=> b._index; }
        std::size_t index() const { return _index; }

    private:
        Owner* _owner = nullptr;
        std::size_t _index = 0;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    BlockList() = default;
    template <typename It>
    BlockList(It first, It last) {
        for (; first != last; ++first) {
            emplace_back(*first);
        }
    }
    BlockList(const BlockList& other) {
        for (const T& v : other) {
            emplace_back(v);
        }
    }
    BlockList(BlockList&& other) noexcept : _blocks(std::move(other._blocks)), _size(other._size) {
        other._blocks.clear();
        other._size = 0;
    }
    BlockList& operator=(const BlockList& other) {
        if (this != &other) {
            BlockList copy(other);
            swap(copy);
        }
        return *this;
    }
    BlockList& operator=(BlockList&& other) noexcept {
        if (this != &other) {
            BlockList gone(std::move(*this));
            swap(other);
        }
        return *this;
    }
    ~BlockList() { clear(); }

    void swap(BlockList& other) noexcept {
        _blocks.swap(other._blocks);
        std::swap(_size, other._size);
    }

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    T& operator[](std::size_t i) {
        const auto [block, offset] = locate(i);
        return _blocks[block][offset];
    }
    const T& operator[](std::size_t i) const { return const_cast<BlockList&>(*this)[i]; }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[_size - 1]; }
    const T& back() const { return (*this)[_size - 1]; }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, _size}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, _size}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        const auto [block, offset] = locate(_size);
        if (block == _blocks.size()) {
            _blocks.push_back(allocate(block));
        }
        T* slot = _blocks[block] + offset;
        std::construct_at(slot, std::forward<Args>(args)...);
        ++_size;
        return *slot;
    }
    void push_back(const T& v) { emplace_back(v); }
    void push_back(T&& v) { emplace_back(std::move(v)); }
    void pop_back() {
        std::destroy_at(&back());
        --_size;
    }

    // Elements after the position move one place along, as in a vector.
    iterator insert(const_iterator pos, T v) {
        const std::size_t at = pos.index();
        emplace_back(std::move(v));
        for (std::size_t i = _size - 1; i > at; --i) {
            std::swap((*this)[i], (*this)[i - 1]);
        }
        return {this, at};
    }
    iterator erase(const_iterator pos) {
        const std::size_t at = pos.index();
        for (std::size_t i = at; i + 1 < _size; ++i) {
            (*this)[i] = std::move((*this)[i + 1]);
        }
        pop_back();
        return {this, at};
    }

    void clear() {
        // Elements go first to last, then the blocks.
        for (std::size_t i = 0; i < _size; ++i) {
            std::destroy_at(&(*this)[i]);
        }
        for (std::size_t b = 0; b < _blocks.size(); ++b) {
            deallocate(_blocks[b], b);
        }
        _blocks.clear();
        _size = 0;
    }

private:
    static constexpr std::size_t FIRST = 16;  // a power of two
    static constexpr int FIRST_BITS = std::bit_width(FIRST) - 1;

    static std::size_t block_capacity(std::size_t block) { return FIRST << block; }
    static T* allocate(std::size_t block) {
        const std::size_t n = block_capacity(block);
        if (n * sizeof(T) >= BIG_BLOCK_BYTES) {
            return static_cast<T*>(allocate_big_block(n * sizeof(T)));
        }
        return std::allocator<T>().allocate(n);
    }
    static void deallocate(T* start, std::size_t block) {
        const std::size_t n = block_capacity(block);
        if (n * sizeof(T) >= BIG_BLOCK_BYTES) {
            free_big_block(start, n * sizeof(T));
        } else {
            std::allocator<T>().deallocate(start, n);
        }
    }
    // Block b holds the indexes from FIRST * (2^b - 1) on, FIRST * 2^b of them.
    static std::pair<std::size_t, std::size_t> locate(std::size_t i) {
        const std::size_t n = i + FIRST;
        const std::size_t block = static_cast<std::size_t>(std::bit_width(n)) - 1 - FIRST_BITS;
        return {block, n - (FIRST << block)};
    }

    std::vector<T*> _blocks;
    std::size_t _size = 0;
};

}  // namespace vok
