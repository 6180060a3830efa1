// The one way a function of the core reports that it failed: a Result holds
// either the value or the failure with its reason, never both, and the
// caller decides what to tell the user. The standard library of C++20 has no
// std::expected; this is the small part of it the program needs.
//
//   host::Result<int, PortFailure> r = port.write(text);
//   if (!r)
//     report(r.failure());
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace host {

// A failure on its way into a Result: `return host::Failed(reason);`.
// It has a constructor of its own, because clang 14 (the fuzz build) cannot
// yet build an aggregate from parentheses.
template <typename E>
struct Failed {
  explicit Failed(E why) : reason(std::move(why)) {}
  E reason;
};
template <typename E>
Failed(E) -> Failed<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  template <typename F, typename = std::enable_if_t<std::is_convertible_v<F, E>>>
  Result(Failed<F> failed) : m_state(std::in_place_index<1>, std::move(failed.reason)) {}

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const {
    assert(ok());
    return std::get<0>(m_state);
  }
  T& value() {
    assert(ok());
    return std::get<0>(m_state);
  }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

  const E& failure() const {
    assert(!ok());
    return std::get<1>(m_state);
  }

 private:
  std::variant<T, E> m_state;
};

// Success without a value.
struct Done {};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(Done) {}
  template <typename F, typename = std::enable_if_t<std::is_convertible_v<F, E>>>
  Result(Failed<F> failed) : m_failed(true), m_failure(std::move(failed.reason)) {}

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }

  const E& failure() const {
    assert(!ok());
    return m_failure;
  }

 private:
  bool m_failed = false;
  E m_failure{};
};

}  // namespace host
