// NBaStringBuf: a stream buffer over a text, and the input, output and
// input-output streams on it. Output is appended to the end of the text;
// input is read from a read position that starts at 0. Characters written
// one at a time wait in the put area (32 characters unless the creator gives
// another) and reach the text when it is full, at a flush, or when a whole
// string is written after them; a string reaches the text at once.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

class NBaStringBuf : public std::streambuf {
public:
    static constexpr int internalAreaSize = 32;

    // An empty text of its own, the internal area.
    NBaStringBuf();
    // The given text (not owned), the internal area.
    explicit NBaStringBuf(std::string& text);
    // A text of its own with the given area. Size 0 makes the buffer
    // unbuffered; a null area with a size above 0 takes the internal area. A
    // non-zero ownsArea hands the area (allocated with new[]) over to the
    // buffer, which deletes it when it is done with it.
    NBaStringBuf(char* area, int size, int ownsArea);
    // The given text (not owned) with the given area, as above.
    NBaStringBuf(std::string& text, char* area, int size, int ownsArea);

    NBaStringBuf(const NBaStringBuf&) = delete;
    NBaStringBuf& operator=(const NBaStringBuf&) = delete;
    // Delivers waiting output to the text, then deletes what it owns.
    ~NBaStringBuf() override;

    // After a sync, the text from the read position to its end.
    std::string str();
    // Delivers waiting output; from then on every write fails.
    void freeze();
    bool isFrozen() const noexcept { return frozen; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    int_type underflow() override;
    int_type pbackfail(int_type c) override;
    // Only the read position can be moved (the mode must include input).
    pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode mode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;
    std::streambuf* setbuf(char* area, std::streamsize size) override;
    std::streamsize xsputn(const char* chars, std::streamsize n) override;
    std::streamsize xsgetn(char* chars, std::streamsize n) override;

private:
    void useArea(char* area, std::streamsize size, bool owns);
    void releaseArea() noexcept;
    // Appends the waiting output to the text; false when frozen with output
    // waiting.
    bool deliverOutput();
    // Writes the unread characters of the get area back into the text at the
    // place they came from and empties the get area.
    void returnInput();

    std::string* text;
    bool ownsText;
    std::size_t readPosition = 0;
    bool frozen = false;
    char internalArea[internalAreaSize];
    char* area = nullptr;  // the put area's storage, null when unbuffered
    std::size_t areaSize = 0;
    char* ownedArea = nullptr;  // an area handed over by the creator, deleted with the buffer
    // The get area: the one character taken from the text by the last
    // underflow.
    char inputCell = 0;
};

// The three streams each hold one buffer; destroying a stream destroys its
// buffer, which delivers waiting output first.
class NBaIStringStream : public std::istream {
public:
    NBaIStringStream();
    explicit NBaIStringStream(std::string& text);
    NBaIStringStream(const NBaIStringStream&) = delete;
    NBaIStringStream& operator=(const NBaIStringStream&) = delete;
    ~NBaIStringStream() override;

    NBaStringBuf* rdbuf() noexcept { return &buffer; }
    std::string str() { return buffer.str(); }

private:
    NBaStringBuf buffer;
};

class NBaOStringStream : public std::ostream {
public:
    NBaOStringStream();
    explicit NBaOStringStream(std::string& text);
    NBaOStringStream(const NBaOStringStream&) = delete;
    NBaOStringStream& operator=(const NBaOStringStream&) = delete;
    ~NBaOStringStream() override;

    NBaStringBuf* rdbuf() noexcept { return &buffer; }
    std::string str() { return buffer.str(); }
    void freeze() { buffer.freeze(); }

private:
    NBaStringBuf buffer;
};

class NBaIOStringStream : public std::iostream {
public:
    NBaIOStringStream();
    explicit NBaIOStringStream(std::string& text);
    NBaIOStringStream(const NBaIOStringStream&) = delete;
    NBaIOStringStream& operator=(const NBaIOStringStream&) = delete;
    ~NBaIOStringStream() override;

    NBaStringBuf* rdbuf() noexcept { return &buffer; }
    std::string str() { return buffer.str(); }
    void freeze() { buffer.freeze(); }

private:
    NBaStringBuf buffer;
};
