// The layer's pattern match of texts ("Like"): "?" any one character, "*"
// any run of characters (none too), "#" one digit 0-9, "[...]" one of the
// listed characters or ranges ("a-z"), "[!...]" one character not listed.
// Inside brackets "-" first or last stands for itself; "[[]", "[*]", "[?]"
// and "[#]" match the character itself. Characters compare exactly.
#pragma once

#include <string_view>

namespace qyx::bizlayer {

// Whether the whole text matches the pattern. A "[" without its "]", or a
// range whose end is below its start, is an invalid argument (5).
bool likeMatch(std::string_view text, std::string_view pattern);

}  // namespace qyx::bizlayer
