// Feature values travel to the producer as text. These conversions use
// std::to_chars so that the text never depends on the host's locale.
#pragma once

#include <cstdint>
#include <string>

namespace Vantix {

// Decimal text of a signed integer: an optional minus sign, then the digits.
std::string decimalText(int64_t value);

// General notation with six significant digits, as "%g" writes it in the "C"
// locale: 250 -> "250", 33.333333 -> "33.3333", 1e6 -> "1e+06".
std::string exposureText(double exposure);

}  // namespace Vantix
