// The one way text reaches a page: every caption, item, node text, message
// and value that the web view writes into HTML passes through htmlEscape.
#pragma once

#include <string>
#include <string_view>

namespace qyx::forms {

// The text with & < > " ' as character references and every byte that
// starts no well-formed UTF-8 sequence as U+FFFD, so the result is plain
// text in element content and in quoted attribute values alike.
std::string htmlEscape(std::string_view text);

// The same replacement of malformed UTF-8 by U+FFFD without escaping, for
// texts that travel inside JSON.
std::string validUtf8Text(std::string_view text);

}  // namespace qyx::forms
