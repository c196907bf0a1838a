// The scanner of the dictionary language: cuts the characters that the
// parse input delivers into tokens. Hand-coded over a character-class table;
// the longest match wins and, between rules matching the same text, the
// earlier rule (keywords before names). Nothing is allocated per token.
// Process-wide state of the one thread that parses.
#pragma once

#include <string_view>

class NDdScanner {
public:
    static constexpr int bufferSize = 16384;  // characters, plus two end positions
    static constexpr int maxRead = 8192;      // characters asked of one read

    // Scans the next token and returns its code (NDdToken); 0 at the end of
    // the input, where the scanner also resets itself. Records the token's
    // start with the parse input.
    static int nextToken();

    // The text of the last token; for a STRING its value (no quotes, escapes
    // applied). Valid until the next call of nextToken.
    static std::string_view text() noexcept;

    // Frees the scan buffer; the next nextToken starts reading afresh.
    static int reset();
};
