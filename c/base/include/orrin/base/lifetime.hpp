// For functions whose result keeps a view of, or pointers into, a range
// argument: a deleted overload constrained by `OwningTemporary` refuses a
// temporary container at compile time, while lvalues and views (spans,
// string views) still reach the real function.
//
//   template <class R> requires OwningTemporary<R>
//   Result f(R&& temporary) = delete;
#pragma once

#include <ranges>
#include <type_traits>

namespace orrin {

// An rvalue that owns what it holds: a view of it dies at the end of the
// full expression.
template <class R>
concept OwningTemporary = !std::is_lvalue_reference_v<R> && !std::ranges::borrowed_range<R>;

}  // namespace orrin
