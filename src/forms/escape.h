// The one way text reaches a page: every caption, item, node text, message
// and value that the web view writes into HTML passes through htmlEscape.
#pragma once

#include <string>
#include <string_view>

namespace qyx::forms {

// What becomes of a character below code 32 other than tab, carriage
// return and line feed: its visible control picture (U+2400 + code), or the
// character itself, for a value the page's script sends back as it is (a
// node's key).
enum class ControlCharacters { pictured, kept };

// The text with & < > " ' as character references and every byte that
// starts no well-formed UTF-8 sequence as U+FFFD, so the result is plain
// text in element content and in quoted attribute values alike.
std::string htmlEscape(std::string_view text, ControlCharacters controls = ControlCharacters::pictured);

// The same replacement of malformed UTF-8 by U+FFFD without escaping, for
// texts that travel inside JSON.
std::string validUtf8Text(std::string_view text);

}  // namespace qyx::forms
