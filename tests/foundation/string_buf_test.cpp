/*
 * Exercises the buffers and streams that write into a std::string and read from one. Written
 * characters gather in a small area and reach the text when a string follows, when the area has no
 * room left, or on a flush, a str call, a freeze or the stream's end; many checks therefore look
 * at the text in between. The input cases follow the read position through extractions, seeks,
 * block reads and characters put back. A given text is declared before its stream, because the
 * stream still delivers into it while it is destroyed.
 */
#include "foundation/string_buf.h"

#include <gtest/gtest.h>

#include <string>

TEST(StringStreamOutput, AStringReachesTheTextAtOnceAfterTheWaitingCharacters)
{
    std::string text;
    NBaOStringStream out(text);
    out << 'a' << 'b';
    EXPECT_EQ(text, "");  // single characters wait in the buffer
    out << "cde";
    EXPECT_EQ(text, "abcde");
    out << std::string("fg");
    EXPECT_EQ(text, "abcdefg");
}

TEST(StringStreamOutput, SingleCharactersWaitUntilFlushOrAFullBuffer)
{
    std::string text;
    NBaOStringStream out(text);
    // This fills the area to its last place, which alone delivers nothing. The '4' and '2' further
    // down wait in the emptied area again, so the size stays at 33 until the flush.
    for (int i = 0; i < NBaStringBuf::internalAreaSize; ++i) out.put('x');
    EXPECT_EQ(text, "");
    out.put('y');  // the 33rd character delivers all 33
    EXPECT_EQ(text, std::string(32, 'x') + "y");
    out.put('4').put('2');
    EXPECT_EQ(text.size(), 33u);
    out.flush();
    EXPECT_EQ(text, std::string(32, 'x') + "y42");
}

TEST(StringStreamOutput, DestroyingTheStreamDeliversWaitingOutput)
{
    std::string text = "start:";
    {
        // The inner block ends the stream while the text lives on, so the effect of the destructor
        // can be seen.
        NBaOStringStream out(text);
        out << 'z' << '7';
        EXPECT_EQ(text, "start:");
    }
    EXPECT_EQ(text, "start:z7");
}

TEST(StringStreamOutput, TwoStreamsOverTwoTextsNeverMix)
{
    std::string first;
    std::string second;
    NBaOStringStream a(first);
    NBaOStringStream b(second);
    // Each stream holds a waiting character, then a string pushes it out, then another one waits
    // for the flush. An area shared by the two would put a digit into the wrong text.
    a << '1';
    b << '2';
    a << "A";
    b << "B";
    a << '3';
    b << '4';
    a.flush();
    b.flush();
    EXPECT_EQ(first, "1A3");
    EXPECT_EQ(second, "2B4");
}

TEST(StringStreamOutput, WithoutAGivenTextTheStreamOwnsItsTextAndStrCopiesIt)
{
    NBaOStringStream out;
    out << 'a' << "bc" << 1;
    std::string copy = out.str();  // str syncs first
    EXPECT_EQ(copy, "abc1");
    copy += "changed";
    EXPECT_EQ(out.str(), "abc1");
}

TEST(StringStreamOutput, FreezeDeliversThenMakesEveryWriteFail)
{
    std::string text;
    NBaOStringStream out(text);
    out << 'a';
    out.freeze();
    EXPECT_EQ(text, "a");
    out << 'b';
    EXPECT_TRUE(out.bad());
    // While the error state is set, an ostream refuses a write before it gets to the buffer.
    // Clearing it makes the second failure come from the frozen buffer itself.
    out.clear();
    out << "cd";
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(text, "a");
    EXPECT_TRUE(out.rdbuf()->isFrozen());
}

TEST(StringStreamOutput, UnbufferedAreaDeliversEveryCharacter)
{
    std::string text;
    // Null with size 0 means no area at all; null with a size means the internal one.
    NBaStringBuf buffer(text, nullptr, 0, 0);
    std::ostream out(&buffer);
    out << 'a';
    EXPECT_EQ(text, "a");
    out << 12;
    EXPECT_EQ(text, "a12");
}

TEST(StringStreamOutput, GivenAreaSetsTheBufferSize)
{
    std::string text;
    // The last argument 0 leaves this area with the caller, so it is declared first and outlives
    // the buffer.
    char area[4];
    NBaStringBuf buffer(text, area, 4, 0);
    std::ostream out(&buffer);
    out << 'a' << 'b' << 'c' << 'd';
    EXPECT_EQ(text, "");
    out << 'e';
    EXPECT_EQ(text, "abcde");

    // A null area with a size takes the internal 32 characters.
    std::string other;
    NBaStringBuf internal(other, nullptr, 8, 0);
    std::ostream out2(&internal);
    // Ten characters would not fit into an area of 8; that none has arrived shows that the given
    // size is not used.
    for (int i = 0; i < 10; ++i) out2 << 'q';
    EXPECT_EQ(other, "");
}

TEST(StringStreamOutput, AnAreaHandedOverIsFreedWithTheBuffer)
{
    // Runs under the address sanitizer: a leak or a double free fails the run.
    auto* buffer = new NBaStringBuf(new char[16], 16, 1);
    std::ostream out(buffer);
    out << 'a' << "b";
    EXPECT_EQ(buffer->str(), "ab");
    buffer->pubsetbuf(nullptr, 0);  // the handed-over area goes with the switch
    out << 'c';
    EXPECT_EQ(buffer->str(), "abc");
    // The stream out outlives its buffer here. The destructor of an ostream does nothing with
    // rdbuf, but a write after this line would use freed memory.
    delete buffer;
}

TEST(StringStreamInput, ReadsFromTheStartAndStrGivesTheRest)
{
    std::string text = "12 abc rest";
    NBaIStringStream in(text);
    int number = 0;
    std::string word;
    in >> number >> word;
    EXPECT_EQ(number, 12);
    EXPECT_EQ(word, "abc");
    // Extraction stops in front of the blank after "abc", so that blank heads the rest.
    EXPECT_EQ(in.str(), " rest");
    EXPECT_EQ(text, "12 abc rest");  // reading leaves the text as it was
    in >> word >> word;
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(in.eof());
}

TEST(StringStreamInput, SeekMovesTheReadPositionWithinTheText)
{
    std::string text = "abcdef";
    NBaIStringStream in(text);
    EXPECT_EQ(in.get(), 'a');
    EXPECT_EQ(in.tellg(), 1);
    in.seekg(4);
    EXPECT_EQ(in.get(), 'e');
    // The text has 6 characters, so 3 before the end is position 3, 'd'. Reading it moves on to 4,
    // and 2 back from there is position 2, 'c'.
    in.seekg(-3, std::ios_base::end);
    EXPECT_EQ(in.get(), 'd');
    in.seekg(-2, std::ios_base::cur);
    EXPECT_EQ(in.get(), 'c');
    // The position just behind the last character is a valid target: the seek succeeds and only
    // the read fails. Position 7 is refused by the seek itself.
    in.seekg(6);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    in.clear();
    in.seekg(7);  // beyond the end
    EXPECT_TRUE(in.fail());
    in.clear();
    in.seekg(-1, std::ios_base::beg);
    EXPECT_TRUE(in.fail());
}

TEST(StringStreamInput, ReadCopiesBlocksAndAdvances)
{
    std::string text = "abcdefgh";
    NBaIStringStream in(text);
    EXPECT_EQ(in.get(), 'a');
    char block[5] = {};
    in.read(block, 3);
    EXPECT_EQ(std::string(block, 3), "bcd");
    EXPECT_FALSE(in.read(block, 5));  // only four characters are left
    EXPECT_EQ(in.gcount(), 4);
    EXPECT_EQ(std::string(block, 4), "efgh");
    EXPECT_EQ(in.str(), "");
}

TEST(StringStreamInput, PutBackReplacesOrPrependsCharacters)
{
    std::string text = "abc";
    NBaIStringStream in(text);
    EXPECT_EQ(in.get(), 'a');
    in.unget();  // the same character back
    EXPECT_EQ(in.get(), 'a');
    EXPECT_EQ(in.get(), 'b');
    in.putback('X');  // another character back into the get area
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.str(), "Xc");  // sync wrote it back at its place
    EXPECT_EQ(text, "aXc");
    EXPECT_EQ(in.get(), 'X');

    // At position 0 a character put back goes in front of the text.
    std::string other = "q";
    NBaIStringStream front(other);
    front.putback('P');
    EXPECT_TRUE(front.good());
    EXPECT_EQ(other, "Pq");
    EXPECT_EQ(front.get(), 'P');
    EXPECT_EQ(front.get(), 'q');
}

TEST(StringStreamInput, PutBackWithoutRoomStepsBackInTheText)
{
    std::string text = "abc";
    NBaIStringStream in(text);
    char two[2];
    in.read(two, 2);  // read directly: the get area stays empty
    // With no character in the get area to step back over, the position goes from 2 to 1 and 'Z'
    // replaces the 'b' in the text itself.
    in.putback('Z');
    EXPECT_EQ(text, "aZc");
    EXPECT_EQ(in.get(), 'Z');
    EXPECT_EQ(in.get(), 'c');
}

TEST(StringStreamInputOutput, ReadsWhatWasWrittenAfterDeliveringIt)
{
    NBaIOStringStream io;
    io << 'h' << 'i' << ' ' << 5;
    std::string word;
    int n = 0;
    io >> word >> n;  // underflow delivers the waiting output first
    EXPECT_EQ(word, "hi");
    EXPECT_EQ(n, 5);
    // Reading the number ran into the end and set eof, with which the next write would be refused.
    io.clear();
    io << " more";
    EXPECT_EQ(io.str(), " more");
    io.seekp(0);  // only the read position can move
    EXPECT_TRUE(io.fail());
}

TEST(StringStreamInputOutput, OverAGivenTextAppendsAndReads)
{
    std::string text = "one";
    {
        NBaIOStringStream io(text);
        std::string word;
        io >> word;
        EXPECT_EQ(word, "one");
        io.clear();
        io << ",two";
        // The write added to the end while the read position stayed at 3, so this extraction
        // starts at the comma.
        io >> word;
        EXPECT_EQ(word, ",two");
    }
    EXPECT_EQ(text, "one,two");
}
