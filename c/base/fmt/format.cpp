// The one instance of fmt's formatting core that orrin/base/format.hpp
// declares; built with the project's flags, so a sanitizer build checks it as
// it did each translation unit's copy.
#include "orrin/base/format.hpp"

template void fmt::detail::vformat_to<char>(fmt::detail::buffer<char>&, fmt::string_view,
                                            fmt::basic_format_args<fmt::buffer_context<char>>, fmt::detail::locale_ref);
