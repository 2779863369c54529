/*
 * Presence is simply a non-null unique_ptr. Copying allocates a fresh T so two boxes never share
 * one, while a move hands the pointer over and leaves the source empty. Assigning a value into a
 * present box reuses its allocation.
 */
#pragma once
// An optional value held out of line: absent, it costs one pointer. A node carries a few
// dozen kind fields of which each kind sets two or three, so its fields are boxed rather
// than kept in place; reading and writing one reads like std::optional.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vok {

template <typename T>
class Boxed {
public:
    Boxed() = default;
    Boxed(std::nullopt_t) {}
    Boxed(const T& v) : _p(std::make_unique<T>(v)) {}
    Boxed(T&& v) : _p(std::make_unique<T>(std::move(v))) {}
    Boxed(const std::optional<T>& v) : _p(v ? std::make_unique<T>(*v) : nullptr) {}
    Boxed(const Boxed& other) : _p(other._p ? std::make_unique<T>(*other._p) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) {
            _p = other._p ? std::make_unique<T>(*other._p) : nullptr;
        }
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    Boxed& operator=(std::nullopt_t) {
        _p.reset();
        return *this;
    }
    template <typename U>
        requires std::is_constructible_v<T, U&&> && std::is_assignable_v<T&, U&&>
    Boxed& operator=(U&& v) {
        // A present box assigns into its existing T in place; only an empty box allocates.
        if (_p) {
            *_p = std::forward<U>(v);
        } else {
            _p = std::make_unique<T>(std::forward<U>(v));
        }
        return *this;
    }
    Boxed& operator=(const std::optional<T>& v) {
        return v ? (*this = *v) : (*this = std::nullopt);
    }

    bool has_value() const { return _p != nullptr; }
    explicit operator bool() const { return _p != nullptr; }
    // Precondition: has_value(). Only value() checks presence and throws std::bad_optional_access.
    T& operator*() { return *_p; }
    const T& operator*() const { return *_p; }
    T* operator->() { return _p.get(); }
    const T* operator->() const { return _p.get(); }
    const T& value() const {
        if (!_p) {
            throw std::bad_optional_access();
        }
        return *_p;
    }
    template <typename U>
    T value_or(U&& fallback) const {
        // Returns a copy, e.g. an empty Boxed<std::string> with value_or("x") gives "x" converted
        // to T.
        return _p ? *_p : static_cast<T>(std::forward<U>(fallback));
    }
    void reset() { _p.reset(); }
    template <typename... Args>
    T& emplace(Args&&... args) {
        _p = std::make_unique<T>(std::forward<Args>(args)...);
        return *_p;
    }
    // Copies the held value out, so later changes to the box don't reach the optional.
    operator std::optional<T>() const { return _p ? std::optional<T>(*_p) : std::nullopt; }

    friend bool operator==(const Boxed& a, std::nullopt_t) { return !a._p; }
    template <typename U>
    friend bool operator==(const Boxed& a, const U& b) {
        // An empty box never equals any plain value.
        return a._p && *a._p == b;
    }
    friend bool operator==(const Boxed& a, const std::optional<T>& b) { return b ? a == *b : !a._p; }
    friend bool operator==(const Boxed& a, const Boxed& b) {
        // Two empty boxes compare equal; an empty and a present one never do.
        return a._p ? (b._p && *a._p == *b._p) : !b._p;
    }

private:
    std::unique_ptr<T> _p;
};

}  // namespace vok
