/*
 * Pins down how text is made fit for a page: markup characters become entities, malformed UTF-8
 * becomes U+FFFD, and control characters become visible pictures unless the caller asks to keep
 * them. The tables pair an input with its exact output bytes.
 */
#include "forms/escape.h"

#include <gtest/gtest.h>

using qyx::forms::ControlCharacters;
using qyx::forms::htmlEscape;
using qyx::forms::validUtf8Text;

TEST(Escape, MarkupCharactersAndMalformedUtf8)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a & b < c > d \" e ' f", "a &amp; b &lt; c &gt; d &quot; e &#39; f"},
        {"&amp;", "&amp;amp;"},
        {"<img src=x onerror=document.title='p'>", "&lt;img src=x onerror=document.title=&#39;p&#39;&gt;"},
        {"</script><b>x</b>", "&lt;/script&gt;&lt;b&gt;x&lt;/b&gt;"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        // A lone continuation byte, a byte that starts nothing, a cut
        // sequence, an overlong '/', a surrogate: each byte that starts no
        // character becomes U+FFFD.
        {"a\x80z", "a\xEF\xBF\xBDz"},
        {"\xFF<", "\xEF\xBF\xBD&lt;"},
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(htmlEscape(c.in), c.out) << c.in;
}

TEST(Escape, ValidTextKeepsMarkupAndReplacesMalformedBytes)
{
    EXPECT_EQ(validUtf8Text("<b>\xC3\xA9</b>"), "<b>\xC3\xA9</b>");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(validUtf8Text("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Escape, ControlCharactersShowAsTheirPicturesButTabAndLineEnds)
{
    struct Case {
        std::string in, pictured, kept;
    };
    // A picture is U+2400 plus the code, so 0x01 gives U+2401, the bytes E2 90 81. Byte 0x7F stays
    // as it is in both modes. The NUL case needs the count constructor, since a plain literal
    // would end at the NUL and give an empty string.
    const Case cases[] = {
        {std::string("Customer\x01" "C1"), "Customer\xE2\x90\x81" "C1", std::string("Customer\x01" "C1")},
        {std::string(1, '\0'), "\xE2\x90\x80", std::string(1, '\0')},
        {"\x1F<", "\xE2\x90\x9F&lt;", "\x1F&lt;"},
        {"a\tb\r\nc", "a\tb\r\nc", "a\tb\r\nc"},
        {" ~\x7F", " ~\x7F", " ~\x7F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(htmlEscape(c.in), c.pictured) << c.in;
        EXPECT_EQ(htmlEscape(c.in, ControlCharacters::kept), c.kept) << c.in;
    }
}
