#include "foundation/wildcard.h"

#include <string_view>

#include "foundation/utf8_chars.h"

// Character by character with one backtracking point: the last "*" seen and
// the text position it currently stands for. A mismatch lets that "*" take
// one more character of the text and resumes after it. A "*" in the text at
// the place of a "*" in the pattern is consumed as an ordinary character.
int wildcardMatch(const std::string& text, const std::string& pattern)
{
    const std::string_view t(text);
    const std::string_view p(pattern);
    std::size_t ti = 0;
    std::size_t pi = 0;
    bool haveBack = false;
    std::size_t backText = 0;
    std::size_t backPattern = 0;
    for (;;) {
        const std::string_view pc = qyx::utf8::charAt(p, pi);
        const std::string_view tc = qyx::utf8::charAt(t, ti);
        if (pc == tc) {
            if (tc.empty()) return 1;  // both at their end
            ti += tc.size();
            pi += pc.size();
        } else if (!tc.empty() && qyx::utf8::isByte(pc, '?')) {
            ti += tc.size();
            pi += pc.size();
        } else if (qyx::utf8::isByte(pc, '*')) {
            haveBack = true;
            backText = ti;
            pi += pc.size();
            backPattern = pi;
        } else {
            if (!haveBack || backText >= t.size()) return 0;
            backText += qyx::utf8::charLength(t, backText);
            ti = backText;
            pi = backPattern;
        }
    }
}
