#pragma once
// One move-only owner for every kind of handle. The traits give the handle type, its
// invalid value and how to close it:
//   struct Traits { using Type = ...; static Type Invalid(); static void Close(Type); };
#include <utility>

template <typename Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() noexcept : value_(Traits::Invalid()) {}
    explicit UniqueHandle(Type value) noexcept : value_(value) {}
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::Invalid(); }

    Type release() noexcept { return std::exchange(value_, Traits::Invalid()); }

    void reset(Type value = Traits::Invalid()) noexcept {
        Type old = std::exchange(value_, value);
        if (old != Traits::Invalid()) Traits::Close(old);
    }

    // For functions that return a handle through an out pointer.
    Type* put() noexcept {
        reset();
        return &value_;
    }

private:
    Type value_;
};

// Runs a clean-up once when the scope ends, unless dismissed.
template <typename Function>
class ScopeExit {
public:
    explicit ScopeExit(Function function) : function_(std::move(function)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (active_) function_();
    }
    void Dismiss() noexcept { active_ = false; }

private:
    Function function_;
    bool active_ = true;
};

template <typename Function>
ScopeExit<Function> MakeScopeExit(Function function) {
    return ScopeExit<Function>(std::move(function));
}
