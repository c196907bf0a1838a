/*
 * Feeds the dictionary scanner from a file or a text in memory and lists parser messages under the
 * line they belong to. One static InputState holds the source, the current line and the pending
 * messages. report and warn record text and column; the next read calls flush, which lists them
 * while the old line is still at hand, and then fetches new input. A parse has to start with a
 * reset, openFile or seek, which clear the line count and the lookahead, and ends with
 * finishListing for failures that no listing has shown.
 */
#include "dictionary/parse_input.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dictionary/scanner.h"
#include "foundation/utf8_chars.h"

namespace {

// Characters kept of a line or a message: the buffer size less its end mark.
constexpr std::size_t lineChars = NDdParseInput::lineSize - 1;
constexpr std::size_t messageChars = NDdParseInput::messageSize - 1;

// The column counts bytes from the start of the line, so it also indexes currentLine.
struct Entry {
    std::intptr_t column = 0;
    std::string text;  // reserved on first use, reused afterwards
};

struct InputState {
    std::FILE* file = nullptr;
    std::string path;
    const char* memory = nullptr;
    std::size_t memoryRemaining = 0;
    bool memoryActive = false;
    bool abandoned = false;
    bool endRead = false;          // the last read found the end of the input
    bool listedSinceReset = false; // a listing was appended since the last reset

    std::string currentLine;
    const char* lineStart = nullptr;
    const char* tokenStart = nullptr;
    int lineCounter = -1;

    std::array<Entry, NDdParseInput::maxPending> entries;
    int pending = 0;
    // A reset leaves this count standing; setErrorCount changes it.
    int errorCount = 0;

    std::string builtInMessages;
    std::string* messages = nullptr;

    std::string listing;  // built per flush, capacity reused
};

InputState& state()
{
    static InputState s;
    return s;
}

bool tabAt(const std::string& line, std::intptr_t p)
{
    // A position past the kept part of a long line counts as no tab and is padded with a space.
    return p >= 0 && static_cast<std::size_t>(p) < line.size() && line[static_cast<std::size_t>(p)] == '\t';
}

// The first `chars` characters of text, never cut inside a character.
std::string_view firstChars(std::string_view text, std::size_t chars)
{
    return text.substr(0, qyx::utf8::offsetOf(text, chars));
}

void resetListing()
{
    InputState& s = state();
    s.lineCounter = -1;
    s.currentLine.clear();
    s.pending = 0;
    s.abandoned = false;
    s.endRead = false;
    s.listedSinceReset = false;
    // A token fetched from the old input must not begin the next parse.
    ddParserLookahead = -1;
}

}  // namespace

int NDdParseInput::read(char* buffer, int size)
{
    InputState& s = state();
    // Has to come before anything is fetched, since the pending messages refer to the line about
    // to be replaced.
    flush();
    s.lineStart = buffer;
    s.tokenStart = buffer;
    int delivered = 0;
    if (s.abandoned || size <= 0) {
        delivered = 0;
    } else if (s.memoryActive) {
        const std::size_t n = std::min(s.memoryRemaining, static_cast<std::size_t>(size));
        if (n > 0) std::memcpy(buffer, s.memory, n);
        s.memory += n;
        s.memoryRemaining -= n;
        delivered = static_cast<int>(n);
    } else if (s.file) {
        // A longer line comes in pieces: with size 1024, a line of 1500 bytes gives 1022 and then
        // 478, and each piece raises the line counter.
        const int limit = size - 2;
        while (delivered < limit) {
            const int c = std::getc(s.file);
            if (c == EOF) break;
            buffer[delivered++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        if (s.currentLine.capacity() < lineChars * 4) s.currentLine.reserve(lineChars * 4);
        s.currentLine.assign(firstChars(std::string_view(buffer, static_cast<std::size_t>(delivered)), lineChars));
    }
    if (delivered == 0) {
        s.currentLine.clear();
        s.endRead = true;
    }
    return delivered;
}

int NDdParseInput::openFile(const std::string& path)
{
    InputState& s = state();
    reset();
    close();
    s.file = std::fopen(path.c_str(), "rb");
    if (!s.file) return 0;
    s.path = path;
    NDdScanner::reset();
    return 1;
}

void NDdParseInput::seek(std::int32_t offset)
{
    InputState& s = state();
    if (!s.file) return;
    // The reset clears abandoned, so it has to come before the check that may set it.
    reset();
    // A position that cannot be reached leaves nothing to read, rather than
    // parsing from wherever the file happens to stand.
    if (offset < 0 || std::fseek(s.file, offset, SEEK_SET) != 0) s.abandoned = true;
    NDdScanner::reset();
}

void NDdParseInput::close()
{
    InputState& s = state();
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.path.clear();
}

bool NDdParseInput::isFileOpen() noexcept { return state().file != nullptr; }

const std::string& NDdParseInput::getPath() noexcept { return state().path; }

void NDdParseInput::reset() { resetListing(); }

void NDdParseInput::setMemory(const char* text, std::size_t length)
{
    InputState& s = state();
    s.memory = text;
    s.memoryRemaining = text ? length : 0;
    // Stays set when the text is used up, so that read reports the end instead of going on in the
    // open file.
    s.memoryActive = true;
    s.abandoned = false;
}

void NDdParseInput::clearMemory()
{
    InputState& s = state();
    s.memory = nullptr;
    s.memoryRemaining = 0;
    s.memoryActive = false;
}

namespace {

// Records a message at the current token; an error counts in the error
// counter, a warning does not.
void record(bool error, const char* format, va_list args)
{
    InputState& s = state();
    if (error) ++s.errorCount;
    if (s.pending == NDdParseInput::maxPending) {
        NDdParseInput::flush();
        --s.lineCounter;  // the line keeps its number when listed again
    }
    Entry& e = s.entries[static_cast<std::size_t>(s.pending)];
    e.column = reinterpret_cast<std::intptr_t>(s.tokenStart) - reinterpret_cast<std::intptr_t>(s.lineStart);
    char formatted[messageChars * 4 + 8];
    const int n = std::vsnprintf(formatted, sizeof formatted, format, args);
    std::string_view text(formatted, n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof formatted - 1));
    if (e.text.capacity() < messageChars * 4) e.text.reserve(messageChars * 4);
    e.text.assign(firstChars(text, messageChars));
    ++s.pending;
}

}  // namespace

int NDdParseInput::report(const char* format, ...)
{
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    record(true, format, args);
    va_end(args);
    return 0;
}

int NDdParseInput::warn(const char* format, ...)
{
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    record(false, format, args);
    va_end(args);
    return 0;
}

void NDdParseInput::flush()
{
    InputState& s = state();
    // Counts a line even when nothing is pending, because each read passes here once.
    ++s.lineCounter;
    if (s.pending == 0) return;
    const std::string& line = s.currentLine;
    std::string& out = s.listing;
    out.clear();

    char number[16];
    const int headLength = std::snprintf(number, sizeof number, "%d:", s.lineCounter);
    out.append(number, static_cast<std::size_t>(headLength));
    out += '\t';
    out += line;
    if (line.empty() || line.back() != '\n') out += "\r\n";

    const std::string indent = std::string(static_cast<std::size_t>(headLength), ' ') + '\t';

    out += indent;
    std::intptr_t p = 0;
    for (int i = 0; i < s.pending; ++i) {
        const Entry& e = s.entries[static_cast<std::size_t>(i)];
        // Tabs of the line are repeated as tabs so that the caret lands under its token. Columns
        // 4, 4 and 9 give four blanks, a caret, nothing for the second message, four blanks for 5
        // to 8 and another caret.
        for (; p < e.column; ++p) out += tabAt(line, p) ? '\t' : ' ';
        if (i > 0 && e.column == s.entries[static_cast<std::size_t>(i - 1)].column) continue;
        if (tabAt(line, p)) out += '\t';
        out += '^';
        ++p;
    }
    out += "\r\n";

    for (int i = 0; i < s.pending; ++i) {
        const Entry& e = s.entries[static_cast<std::size_t>(i)];
        out += indent;
        for (std::intptr_t q = 0; q < e.column; ++q) out += tabAt(line, q) ? '\t' : ' ';
        if (tabAt(line, e.column)) out += '\t';
        out += e.text;
        out += "\r\n";
    }

    appendMessages(out);
    s.listedSinceReset = true;
    s.pending = 0;
}

void NDdParseInput::finishListing(bool failed)
{
    InputState& s = state();
    if (!failed || s.listedSinceReset) return;
    // After the end of the input the line counter names the last line read;
    // before it, the line being read is the next one.
    const int line = std::max(s.endRead ? s.lineCounter : s.lineCounter + 1, 1);
    char text[160];
    int n;
    if (s.pending > 0) {
        n = std::snprintf(text, sizeof text, "Error: parse failed at line %d (%d message(s) at the end of the input)\r\n",
                          line, s.pending);
    } else {
        n = std::snprintf(text, sizeof text, "Error: parse failed at line %d\r\n", line);
    }
    appendMessages(std::string_view(text, static_cast<std::size_t>(n)));
    s.listedSinceReset = true;
}

void NDdParseInput::setTokenStart(const char* position) noexcept { state().tokenStart = position; }

void NDdParseInput::setTokenStartToLineStart() noexcept { state().tokenStart = state().lineStart; }

void NDdParseInput::abandonInput() noexcept
{
    InputState& s = state();
    s.abandoned = true;
    s.memoryRemaining = 0;
}

int NDdParseInput::getErrorCount() noexcept { return state().errorCount; }
void NDdParseInput::setErrorCount(int count) noexcept { state().errorCount = count; }
int NDdParseInput::getLineCounter() noexcept { return state().lineCounter; }
int NDdParseInput::getPendingCount() noexcept { return state().pending; }
const std::string& NDdParseInput::getCurrentLine() noexcept { return state().currentLine; }

// The pointer is kept, so the text has to outlive its use here or be replaced by null first.
void NDdParseInput::setMessageText(std::string* target) noexcept { state().messages = target; }

std::string& NDdParseInput::messageText() noexcept
{
    InputState& s = state();
    return s.messages ? *s.messages : s.builtInMessages;
}

void NDdParseInput::appendMessages(std::string_view text)
{
    std::string& target = messageText();
    if (target.size() + text.size() > maxMessageText) return;
    target.append(text);
}
