/*
 * Runs a stream buffer whose real storage is a std::string, with a small put area in front of it
 * and a get area of one character. Output is always appended at the end of the text, while
 * readPosition moves independently and already stands one past the character held in inputCell.
 * Block reads, seeks and str() therefore sync first, which appends waiting output and hands an
 * unread character back. Freezing ends output only; reading goes on. The three streams at the end
 * merely attach a buffer of their own.
 */
#include "foundation/string_buf.h"

#include <algorithm>

NBaStringBuf::NBaStringBuf() : text(new std::string), ownsText(true)
{
    useArea(internalArea, internalAreaSize, false);
}

NBaStringBuf::NBaStringBuf(std::string& target) : text(&target), ownsText(false)
{
    useArea(internalArea, internalAreaSize, false);
}

NBaStringBuf::NBaStringBuf(char* givenArea, int size, int owns) : text(new std::string), ownsText(true)
{
    useArea(givenArea, size, owns != 0);
}

NBaStringBuf::NBaStringBuf(std::string& target, char* givenArea, int size, int owns)
    : text(&target), ownsText(false)
{
    useArea(givenArea, size, owns != 0);
}

NBaStringBuf::~NBaStringBuf()
{
    // Delivery comes first because it reads the put area and writes the text, both of which may be
    // freed below. A text given by the caller must therefore outlive the buffer.
    deliverOutput();
    if (ownsText) delete text;
    releaseArea();
}

void NBaStringBuf::useArea(char* givenArea, std::streamsize size, bool owns)
{
    // Ownership is recorded before the size is looked at, so an area handed over with size 0 is
    // still deleted.
    if (owns && givenArea != nullptr) ownedArea = givenArea;
    if (size <= 0) {
        area = nullptr;
        areaSize = 0;
    } else if (givenArea == nullptr) {
        area = internalArea;
        areaSize = internalAreaSize;
    } else {
        area = givenArea;
        areaSize = static_cast<std::size_t>(size);
    }
    // A frozen buffer gets no put area even when setbuf brings one; otherwise single characters
    // would be stored without reaching overflow, which refuses them.
    if (frozen || area == nullptr) {
        setp(nullptr, nullptr);  // every character goes through overflow
    } else {
        setp(area, area + areaSize);
    }
}

void NBaStringBuf::releaseArea() noexcept
{
    delete[] ownedArea;
    ownedArea = nullptr;
}

bool NBaStringBuf::deliverOutput()
{
    if (pptr() == pbase()) return true;
    if (frozen) return false;
    text->append(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // Moves pptr back to pbase and keeps the end; without this the same characters would be
    // appended again at the next delivery.
    setp(pbase(), epptr());
    return true;
}

void NBaStringBuf::returnInput()
{
    if (gptr() != nullptr && gptr() < egptr()) {
        const auto count = static_cast<std::size_t>(egptr() - gptr());
        // With text "abc" and 'a' peeked, readPosition is 1 and count is 1, so the position
        // returns to 0 and the cell is written over text[0]. The write matters when pbackfail has
        // changed the cell.
        if (readPosition >= count && readPosition <= text->size()) {
            readPosition -= count;
            text->replace(readPosition, count, gptr(), count);
        } else {
            readPosition = std::min(readPosition, text->size());  // the owner cut the text meanwhile
        }
    }
    setg(nullptr, nullptr, nullptr);
}

NBaStringBuf::int_type NBaStringBuf::overflow(int_type c)
{
    if (frozen) return traits_type::eof();
    // The waiting characters go first to keep the order; c then goes straight to the text and
    // leaves the put area empty.
    deliverOutput();
    if (!traits_type::eq_int_type(c, traits_type::eof())) text->push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

int NBaStringBuf::sync()
{
    const bool delivered = deliverOutput();
    returnInput();
    return delivered ? 0 : -1;
}

NBaStringBuf::int_type NBaStringBuf::underflow()
{
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Makes output still waiting in the put area readable through the same buffer before the end
    // of the text is tested.
    deliverOutput();
    if (readPosition >= text->size()) {
        setg(nullptr, nullptr, nullptr);
        return traits_type::eof();
    }
    inputCell = (*text)[readPosition];
    ++readPosition;
    setg(&inputCell, &inputCell, &inputCell + 1);
    return traits_type::to_int_type(inputCell);
}

NBaStringBuf::int_type NBaStringBuf::pbackfail(int_type c)
{
    const bool keep = traits_type::eq_int_type(c, traits_type::eof());
    if (gptr() != nullptr && gptr() > eback()) {
        // Room in the get area.
        gbump(-1);
        if (!keep) *gptr() = traits_type::to_char_type(c);
        return traits_type::to_int_type(*gptr());
    }
    // The read position must name the next unread character before it moves.
    returnInput();
    // The character before the read position is uncovered in the text itself; the get area stays
    // empty, so the next underflow fetches it.
    if (readPosition > 0) {
        --readPosition;
        if (!keep) (*text)[readPosition] = traits_type::to_char_type(c);
        return traits_type::to_int_type((*text)[readPosition]);
    }
    if (keep) return traits_type::eof();
    // At the start of the text there is nothing to step back over, so the character is inserted:
    // putting 'x' back before "abc" gives "xabc", with readPosition still 0.
    text->insert(text->begin(), traits_type::to_char_type(c));
    return c;
}

NBaStringBuf::pos_type NBaStringBuf::seekoff(off_type offset, std::ios_base::seekdir from,
                                             std::ios_base::openmode mode)
{
    const pos_type failed = pos_type(off_type(-1));
    if (!(mode & std::ios_base::in)) return failed;
    // Must precede the use of readPosition: after peeking at the second character it is 2, and
    // only returning that character makes it 1, the position a caller expects from cur.
    sync();
    off_type base = 0;
    if (from == std::ios_base::cur) {
        base = static_cast<off_type>(readPosition);
    } else if (from == std::ios_base::end) {
        base = static_cast<off_type>(text->size());
    }
    const off_type target = base + offset;
    // The end of the text itself is a valid target; the next read there reports end of file.
    if (target < 0 || target > static_cast<off_type>(text->size())) return failed;
    readPosition = static_cast<std::size_t>(target);
    return pos_type(target);
}

NBaStringBuf::pos_type NBaStringBuf::seekpos(pos_type position, std::ios_base::openmode mode)
{
    return seekoff(off_type(position), std::ios_base::beg, mode);
}

std::streambuf* NBaStringBuf::setbuf(char* givenArea, std::streamsize size)
{
    // Waiting output that cannot be delivered would be lost with the old area.
    if (sync() != 0) return nullptr;
    // An area handed over earlier is freed unless it is given again.
    if (ownedArea != givenArea) releaseArea();
    useArea(givenArea, size, false);
    return this;
}

std::streamsize NBaStringBuf::xsputn(const char* chars, std::streamsize n)
{
    if (frozen || n <= 0) return 0;
    deliverOutput();
    text->append(chars, static_cast<std::size_t>(n));
    return n;
}

std::streamsize NBaStringBuf::xsgetn(char* chars, std::streamsize n)
{
    sync();
    if (n <= 0 || readPosition >= text->size()) return 0;
    const std::size_t count = std::min(static_cast<std::size_t>(n), text->size() - readPosition);
    std::copy_n(text->data() + readPosition, count, chars);
    readPosition += count;
    return static_cast<std::streamsize>(count);
}

std::string NBaStringBuf::str()
{
    sync();
    return text->substr(std::min(readPosition, text->size()));
}

void NBaStringBuf::freeze()
{
    // Has to run before the flag is set, since deliverOutput refuses to append once frozen is
    // true.
    deliverOutput();
    frozen = true;
    setp(nullptr, nullptr);
}

// The base is constructed before the buffer member, so it starts with a null buffer; init then
// attaches the finished one and clears the error state that null had set.
NBaIStringStream::NBaIStringStream() : std::istream(nullptr) { init(&buffer); }
NBaIStringStream::NBaIStringStream(std::string& text) : std::istream(nullptr), buffer(text) { init(&buffer); }
NBaIStringStream::~NBaIStringStream() = default;

NBaOStringStream::NBaOStringStream() : std::ostream(nullptr) { init(&buffer); }
NBaOStringStream::NBaOStringStream(std::string& text) : std::ostream(nullptr), buffer(text) { init(&buffer); }
NBaOStringStream::~NBaOStringStream() = default;

NBaIOStringStream::NBaIOStringStream() : std::iostream(nullptr) { init(&buffer); }
NBaIOStringStream::NBaIOStringStream(std::string& text) : std::iostream(nullptr), buffer(text) { init(&buffer); }
NBaIOStringStream::~NBaIOStringStream() = default;
