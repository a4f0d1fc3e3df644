// <fmt/format.h> for the front ends: fmt's formatting core, which every
// fmt::format_to and fmt::format_to_n call instantiates (some 350 functions),
// is compiled once, in orrin_base_fmt (c/base/fmt/format.cpp), instead of in
// every translation unit that formats into a buffer.
#pragma once

#include <fmt/format.h>

extern template void fmt::detail::vformat_to<char>(fmt::detail::buffer<char>&, fmt::string_view,
                                                   fmt::basic_format_args<fmt::buffer_context<char>>,
                                                   fmt::detail::locale_ref);
