// A module parameter's stored value: binary32 or binary64, as the module
// keeps it. An absent value is an empty std::optional<ParameterValue>.
#pragma once

#include <variant>

namespace orrin::vale::workbench {

namespace parameter_value {
struct Single {
    float value = 0.0f;
    friend bool operator==(const Single&, const Single&) = default;
};
struct Double {
    double value = 0.0;
    friend bool operator==(const Double&, const Double&) = default;
};
}  // namespace parameter_value

using ParameterValue = std::variant<parameter_value::Single, parameter_value::Double>;

inline bool is_double(const ParameterValue& v) noexcept { return std::holds_alternative<parameter_value::Double>(v); }
// The value as binary64; a single value widens exactly.
inline double widened(const ParameterValue& v) noexcept {
    return is_double(v) ? std::get<parameter_value::Double>(v).value
                        : static_cast<double>(std::get<parameter_value::Single>(v).value);
}

}  // namespace orrin::vale::workbench
