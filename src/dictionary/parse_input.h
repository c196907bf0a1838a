// The input source of the dictionary scanner (the open dictionary file, one
// line per read, or a text in memory) and the error listing: messages of the
// parser and the symbol table are kept with the column of the token at which
// they were reported and listed under their line when the next piece of
// input is read. Process-wide state of the one thread that parses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The parser's one-token lookahead: -1 while none has been fetched. Kept
// here because a reset of the parse input clears it.
inline int ddParserLookahead = -1;

class NDdParseInput {
public:
    static constexpr int lineSize = 1024;      // the current line with its end mark
    static constexpr int maxPending = 100;     // messages kept for one line
    static constexpr int messageSize = 150;    // one message with its end mark
    static constexpr std::size_t maxMessageText = 2147482623;

    // Delivers the next piece of input into buffer (at most size characters)
    // and returns its length, 0 at the end. Lists the previous piece's
    // messages first. A file gives one line, at most size - 2 characters.
    static int read(char* buffer, int size);

    // Opens a dictionary file for binary reading (closing the one open) and
    // resets the listing and the scanner; 1 on success, else 0, no file open.
    static int openFile(const std::string& path);
    // Positions the open file at offset from its start, resetting the
    // listing and the scanner; nothing when no file is open.
    static void seek(std::int32_t offset);
    static void close();
    static bool isFileOpen() noexcept;
    static const std::string& getPath() noexcept;

    // Line counter -1, current line empty, no pending message, no lookahead.
    static void reset();

    // Makes a text in memory the input source (it has priority over the
    // open file) until clearMemory; the text must outlive the parse.
    static void setMemory(const char* text, std::size_t length);
    static void clearMemory();

    // Records a message at the current token (printf-style format); counts
    // it in the error counter. Returns 0. A null format does nothing.
    static int report(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Records a message in the same way without counting it: the listing
    // shows it, and the parse does not fail by it.
    static int warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Lists the pending messages under the current line.
    static void flush();

    // A failed parse whose listing is empty (its messages were all reported
    // after the last read) still says that it failed and at which line.
    static void finishListing(bool failed);

    // Scanner side: where the last token fetched begins.
    static void setTokenStart(const char* position) noexcept;
    // A message reported next stands at the start of the current line.
    static void setTokenStartToLineStart() noexcept;
    // The source gives nothing more until the next reset, open, seek or
    // memory source (used when a token does not fit the scan buffer).
    static void abandonInput() noexcept;

    static int getErrorCount() noexcept;
    static void setErrorCount(int count) noexcept;
    static int getLineCounter() noexcept;
    static int getPendingCount() noexcept;
    static const std::string& getCurrentLine() noexcept;

    // The text the listings are appended to (the dictionary manager points
    // it at its messages); a built-in text until one is set, again after
    // setMessageText(nullptr).
    static void setMessageText(std::string* target) noexcept;
    static std::string& messageText() noexcept;
    // Appends to the message text unless it would then exceed maxMessageText.
    static void appendMessages(std::string_view text);
};
