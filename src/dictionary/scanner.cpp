#include "dictionary/scanner.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dictionary/parse_input.h"
#include "dictionary/tokens.h"

namespace {

// Character classes of the rules.
enum : std::uint8_t {
    NameStart = 0x01,  // letters, "_", "%", ".", "@"
    NameCont = 0x02,   // letters, digits, "_", "%", "."
    Digit = 0x04,
    Upper = 0x08,      // A-Z (keywords consist of these only)
    Space = 0x10,      // white space that a string line continuation skips
};

constexpr std::array<std::uint8_t, 256> makeClasses()
{
    std::array<std::uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = NameStart | NameCont;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = NameStart | NameCont | Upper;
    for (int c = '0'; c <= '9'; ++c) t[c] = NameCont | Digit;
    for (unsigned char c : {'_', '%', '.'}) t[c] = NameStart | NameCont;
    t['@'] = NameStart;
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t[c] |= Space;
    return t;
}

constexpr std::array<std::uint8_t, 256> classes = makeClasses();

constexpr int endOfInput = -1;

struct ScannerState {
    std::unique_ptr<char[]> buffer;  // bufferSize + 2 characters
    int count = 0;                   // characters in the buffer
    int position = 0;                // next character to scan
    int tokenStart = 0;              // start of the token being matched; -1 once it left the buffer
    int tokenLength = 0;
    bool needsInit = true;
    bool endPending = false;         // the source has nothing more to give
    bool overflow = false;           // a token did not fit the buffer
    std::string stringText;          // the value of the last STRING, capacity reused
    bool lastWasString = false;
};

ScannerState& state()
{
    static ScannerState s;
    return s;
}

void initialise(ScannerState& s)
{
    s.buffer = std::make_unique<char[]>(NDdScanner::bufferSize + 2);
    s.buffer[0] = '\n';
    s.buffer[1] = '\0';
    s.buffer[2] = '\0';
    s.count = 0;
    s.position = 0;
    s.tokenStart = 0;
    s.tokenLength = 0;
    s.endPending = false;
    s.overflow = false;
    s.needsInit = false;
}

// Reads more input behind the characters of the token being matched, which
// move to the front of the buffer first. False at the end of the input and
// when the token leaves no room to read into.
bool refill(ScannerState& s)
{
    if (s.endPending || s.overflow) return false;
    char* buf = s.buffer.get();
    const int keepFrom = s.tokenStart >= 0 ? s.tokenStart : s.position;
    const int kept = s.count - keepFrom;
    if (keepFrom > 0) {
        std::memmove(buf, buf + keepFrom, static_cast<std::size_t>(kept));
        s.position -= keepFrom;
        if (s.tokenStart >= 0) s.tokenStart = 0;
        s.count = kept;
    }
    const int freeSpace = NDdScanner::bufferSize - kept - 1;
    // A file read needs room for at least one character and its end mark.
    if (freeSpace < 3) {
        s.overflow = true;
        NDdParseInput::setTokenStartToLineStart();
        NDdParseInput::report("Error: token longer than the scan buffer of %d characters", NDdScanner::bufferSize);
        // Listed now: no further read will list it.
        NDdParseInput::flush();
        NDdParseInput::abandonInput();
        s.position = s.count;  // the token is dropped
        return false;
    }
    const int got = NDdParseInput::read(buf + s.count, freeSpace < NDdScanner::maxRead ? freeSpace : NDdScanner::maxRead);
    if (got <= 0) {
        s.endPending = true;
        buf[s.count] = '\0';
        buf[s.count + 1] = '\0';
        return false;
    }
    s.count += got;
    buf[s.count] = '\0';
    buf[s.count + 1] = '\0';
    return true;
}

// The character at position + ahead of the token being matched, reading
// more input when the buffer runs out; endOfInput at the end.
int peek(ScannerState& s, int ahead)
{
    while (s.position + ahead >= s.count) {
        if (!refill(s)) return endOfInput;
    }
    return static_cast<unsigned char>(s.buffer[static_cast<std::size_t>(s.position + ahead)]);
}

// Reads one character of a string (the token text does not stay in the
// buffer while a string is read).
int input(ScannerState& s)
{
    if (s.position >= s.count) {
        s.tokenStart = -1;
        if (!refill(s)) return endOfInput;
    }
    return static_cast<unsigned char>(s.buffer[static_cast<std::size_t>(s.position++)]);
}

void scanString(ScannerState& s)
{
    std::string& out = s.stringText;
    out.clear();
    for (;;) {
        int c = input(s);
        if (c == endOfInput || c == '"') return;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        c = input(s);
        if (c == endOfInput) return;
        if (classes[static_cast<std::size_t>(c)] & Space) {
            // Line continuation: the white space is skipped and the first
            // other character is read again as part of the string.
            do {
                c = input(s);
            } while (c != endOfInput && (classes[static_cast<std::size_t>(c)] & Space));
            if (c == endOfInput) return;
            --s.position;
            continue;
        }
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += static_cast<char>(c); break;
        }
    }
}

// Digits after an optional sign already at position + start.
int numberLength(ScannerState& s, int start)
{
    int n = start;
    while (true) {
        const int c = peek(s, n);
        if (c == endOfInput || !(classes[static_cast<std::size_t>(c)] & Digit)) return n;
        ++n;
    }
}

}  // namespace

int NDdScanner::nextToken()
{
    ScannerState& s = state();
    if (s.needsInit) initialise(s);
    s.lastWasString = false;
    for (;;) {
        s.tokenStart = s.position;
        const int c = peek(s, 0);
        if (c == endOfInput) {
            if (s.buffer) NDdParseInput::setTokenStart(s.buffer.get() + s.position);
            s.tokenLength = 0;
            reset();
            return TOK_EOI;
        }
        const std::uint8_t cls = classes[static_cast<std::size_t>(c)];
        int length = 0;
        int code = 0;
        if (cls & NameStart) {
            length = 1;
            bool upper = (cls & Upper) != 0;
            for (;;) {
                const int d = peek(s, length);
                if (d == endOfInput) break;
                const std::uint8_t dc = classes[static_cast<std::size_t>(d)];
                if (!(dc & NameCont)) break;
                upper = upper && (dc & Upper);
                ++length;
            }
            code = TOK_NAME;
            if (upper) {
                const int k = keywordCode(std::string_view(s.buffer.get() + s.tokenStart, static_cast<std::size_t>(length)));
                if (k) code = k;
            }
        } else if (cls & Digit) {
            length = numberLength(s, 1);
            code = TOK_SIGNED_DECIMAL;
        } else {
            switch (c) {
            case ';': code = TOK_SEMICOLON; length = 1; break;
            case ':': code = TOK_COLON; length = 1; break;
            case '{': code = TOK_LBRACE; length = 1; break;
            case '}': code = TOK_RBRACE; length = 1; break;
            case ',': code = TOK_COMMA; length = 1; break;
            case '=': code = TOK_ASSIGN; length = 1; break;
            case '+':
            case '-': {
                const int d = peek(s, 1);
                if (c == '+' && d == '=') {
                    code = TOK_CONCAT;
                    length = 2;
                } else if (d != endOfInput && (classes[static_cast<std::size_t>(d)] & Digit)) {
                    code = TOK_SIGNED_DECIMAL;
                    length = numberLength(s, 2);
                }
                break;
            }
            case '/':
                if (peek(s, 1) == '/') {
                    // A comment runs to the next newline, which is scanned
                    // again; without a newline it is no comment.
                    int n = 2;
                    int d;
                    while ((d = peek(s, n)) != endOfInput && d != '\n') ++n;
                    if (d == '\n') {
                        s.position += n;
                        continue;
                    }
                }
                break;
            case '"': {
                NDdParseInput::setTokenStart(s.buffer.get() + s.tokenStart);
                ++s.position;
                scanString(s);
                if (s.overflow) continue;  // ends at the next peek
                s.lastWasString = true;
                s.tokenLength = static_cast<int>(s.stringText.size());
                return TOK_STRING;
            }
            default:
                break;
            }
        }
        if (s.overflow) continue;
        if (code == 0) {
            ++s.position;  // a newline or a character that begins no token
            continue;
        }
        s.position = s.tokenStart + length;
        s.tokenLength = length;
        NDdParseInput::setTokenStart(s.buffer.get() + s.tokenStart);
        return code;
    }
}

std::string_view NDdScanner::text() noexcept
{
    const ScannerState& s = state();
    if (s.lastWasString) return s.stringText;
    if (!s.buffer || s.tokenStart < 0) return {};
    return std::string_view(s.buffer.get() + s.tokenStart, static_cast<std::size_t>(s.tokenLength));
}

int NDdScanner::reset()
{
    ScannerState& s = state();
    s.buffer.reset();
    s.count = 0;
    s.position = 0;
    s.tokenStart = 0;
    s.tokenLength = 0;
    s.endPending = false;
    s.overflow = false;
    s.needsInit = true;
    return 1;
}
