/*
 * Exercises attribute descriptors on their own, without a class descriptor or a database. A test
 * builds a descriptor through the fixture's makeAttr from a domain name plus overriding
 * properties, then compares the derived values, the evaluated properties or the errors raised with
 * literals. Evaluation goes by property id or by name and hands its answer back through a shared
 * result pointer, which textOf turns into a string. Tests of dictionary properties must parse
 * their class text first, because the descriptor is given the parsed element when it is built.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/date_text.h"
#include "metadata_support.h"

using mdtest::MetadataTest;

namespace {

// A null result and an empty text both come back as "", so a comparison with "" does not prove
// that a result object was set.
std::string textOf(const SPtr<NBaPropRes>& result)
{
    std::string text;
    if (result) result->getString(text);
    return text;
}

// The attribute element "name" of class "C" after the dictionary text is parsed.
NDdAttrRef attributeElement(const std::string& name)
{
    // A class that was not parsed gives a null reference instead of a crash, so callers must test
    // the element before building on it.
    NDdQyxRef cls = NDdManager::instance().getRoot()->findClass("C");
    return cls ? cls->findAttr(name) : NDdAttrRef();
}

}  // namespace

struct DisplayCase {
    const char* what;
    const char* domain;
    std::vector<std::pair<std::int32_t, std::string>> props;
    // -1 stands for a kind that yields no display length.
    std::int32_t displayLen;
};

TEST_F(MetadataTest, DisplayLengthComesFromLenAndFromTheFormatsAndMapsOfTheKind)
{
    // The long date format shows the count growing past 30: 10 characters for the date, 6 for ",
    // day ", 3 for %j, 9 for " of year ", 4 for %Y, 7 for ", week " and 1 for %w make 40. The date
    // row with len 8 still expects 30, so len does not shorten a date. For the booleans the longer
    // text wins, and the last row's four UTF-8 bytes count as two characters.
    const std::vector<DisplayCase> cases{
        {"text with len", "PDomChar", {{propIdLen, "20"}}, 20},
        {"integer (no len property)", "PDomInt32", {{propIdLen, "9"}}, -1},
        {"date: 10-character dbformat, at least 30", "PDomDate", {{propIdLen, "8"}}, 30},
        {"timestamp: 19-character dbformat", "PDomTimestamp", {}, 30},
        {"date with a long dbformat", "PDomDate", {{propIdDbFormat, "%d.%m.%Y, day %j of year %Y, week %w"}}, 40},
        {"boolean with maps abc/de", "PDomBoolean", {{propIdTrueMap, "abc"}, {propIdFalseMap, "de"}}, 3},
        {"boolean with a len longer than its maps", "PDomBoolean", {{propIdLen, "5"}, {propIdTrueMap, "ja"}}, 5},
        {"boolean maps counted in characters", "PDomBoolean", {{propIdTrueMap, "\xc3\xa4\xc3\xa4"}}, 2},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(makeAttr(c.domain, c.props)->getDisplayLen(), c.displayLen);
    }
}

TEST_F(MetadataTest, StaticPropertiesGiveChunkSizeTrimAndTheNilConstant)
{
    SPtr<NBwAttrInfo> blob = makeAttr("PDomBlob");
    EXPECT_EQ(blob->getChunkSize(), 2048);
    EXPECT_EQ(makeAttr("PDomBlob", {{propIdChunkSize, "512"}})->getChunkSize(), 512);

    EXPECT_TRUE(makeAttr("PDomChar", {{propIdLen, "3"}})->getTrim());
    EXPECT_FALSE(makeAttr("PDomChar", {{propIdLen, "3"}, {propIdTrim, "N_FALSE"}})->getTrim());
    // The trim property belongs to text domains; the others trim.
    EXPECT_TRUE(makeAttr("PDomInt32")->getTrim());

    SPtr<NBwAttrInfo> integer = makeAttr("PDomInt32");
    EXPECT_EQ(integer->getNilText(), "0");
    EXPECT_FALSE(integer->getNilSetAllowed());
    EXPECT_FALSE(integer->getNilGetSetAllowed());

    // The text after "#" becomes the nil constant, here "-1", while the word before it switches on
    // both permissions that the plain integer above lacks.
    SPtr<NBwAttrInfo> settable = makeAttr("PDomInt32", {{propIdNil, "N_GET_SET_ALLOWED#-1"}});
    EXPECT_EQ(settable->getNilText(), "-1");
    EXPECT_TRUE(settable->getNilSetAllowed());
    EXPECT_TRUE(settable->getNilGetSetAllowed());

    EXPECT_EQ(makeAttr("PDomChar", {{propIdLen, "3"}})->getNilText(), "");
    // No nil property: the nil marker.
    EXPECT_EQ(makeAttr("PDomAction")->getNilText(), nilMarker);
    // "N_GET_DEFAULT" of a boolean: its default, the truemap.
    EXPECT_EQ(makeAttr("PDomBoolean", {{propIdTrueMap, "J"}})->getNilText(), "J");
}

TEST_F(MetadataTest, ActionAttributesAreNeitherPersistentNorCopyable)
{
    SPtr<NBwAttrInfo> action = makeAttr("PDomAction");
    EXPECT_FALSE(action->isPersistent());
    EXPECT_FALSE(action->isCopyable());
    SPtr<NBwAttrInfo> text = makeAttr("PDomChar", {{propIdLen, "3"}});
    EXPECT_TRUE(text->isPersistent());
    EXPECT_TRUE(text->isCopyable());
}

TEST_F(MetadataTest, HasPropertyCopiesADomainPropertyOnFirstUseOnly)
{
    SPtr<NBwAttrInfo> attr = makeAttr("PDomChar", {{propIdLen, "3"}});
    // The size taken here is the baseline: the next three questions must leave it alone, whether
    // the answer is yes (key, type code) or no (precision, which a text attribute lacks).
    const int before = attr->getProperties()->getSize();
    EXPECT_TRUE(attr->hasProperty(propIdKey));
    EXPECT_TRUE(attr->hasProperty(NBwAttrInfo::propIdCppType));
    EXPECT_FALSE(attr->hasProperty(propIdPrecision));
    EXPECT_EQ(attr->getProperties()->getSize(), before);

    EXPECT_TRUE(attr->hasProperty(propIdFormat));
    EXPECT_EQ(attr->getProperties()->getSize(), before + 1);
    // Comparing the pointers shows that the attribute's container now holds the domain's own
    // property object, not a clone, so a change made through one would show in the other.
    EXPECT_EQ(attr->getProperties()->find(propIdFormat).get(),
              NBwDomain::getDomain("PDomChar")->properties.find(propIdFormat).get());
    EXPECT_TRUE(attr->hasProperty(propIdFormat));
    EXPECT_EQ(attr->getProperties()->getSize(), before + 1);
}

TEST_F(MetadataTest, KeyAndTypeCodeAreAnsweredByTheDescriptor)
{
    SPtr<NBaPropRes> result;
    SPtr<NBwAttrInfo> key = makeAttr("PDomInt32", {}, "id", attrKindKey);
    // The fatal assertion matters, since the lines after it dereference the result.
    ASSERT_EQ(key->getProperty(propIdKey, result, ""), 0);
    EXPECT_EQ(result->getType(), NBaPropRes::typeBool);
    EXPECT_EQ(result->getBool(), 1);
    ASSERT_EQ(key->getProperty(NBwAttrInfo::propIdCppType, result, ""), 0);
    EXPECT_EQ(result->getInt32(), 3);

    SPtr<NBwAttrInfo> plain = makeAttr("PDomDate");
    // Names are matched without regard to case: "KEY", "cpptype" and "Default" all reach their
    // properties.
    ASSERT_EQ(plain->getPropertyByName("KEY", result, ""), 0);
    EXPECT_EQ(result->getBool(), 0);
    ASSERT_EQ(plain->getPropertyByName("cpptype", result, ""), 0);
    EXPECT_EQ(result->getInt32(), 5);
    ASSERT_EQ(plain->getPropertyByName("Default", result, ""), 0);
    EXPECT_EQ(textOf(result).size(), 10u);  // today in "%Y-%m-%d"
}

TEST_F(MetadataTest, ObjectEvaluationOnAnActionAttributeRaisesInvalidGetSet)
{
    SPtr<NBwAttrInfo> action = makeAttr("PDomAction", {}, "recalc");
    mdtest::TestObject object({"recalc"});
    SPtr<NBaPropRes> result;
    // The object alone makes the difference: the same property id evaluates normally further down,
    // where no object is passed. The error carries the owning class and the attribute name.
    const mdtest::Raised byId = raised([&] { action->getObjectProperty(propIdMandatory, &object, 0, result, ""); });
    EXPECT_EQ(byId.id, VxMsgInvalidGetSetNotAllowed);
    EXPECT_EQ(byId.parameters, (std::vector<std::string>{"Order", "recalc"}));
    EXPECT_EQ(raised([&] { action->getObjectPropertyByName("mandatory", &object, 0, result, ""); }).id,
              VxMsgInvalidGetSetNotAllowed);
    // Without an object the property is evaluated.
    EXPECT_EQ(action->getProperty(propIdMandatory, result, ""), 0);
    EXPECT_EQ(result->getBool(), 0);
}

TEST_F(MetadataTest, DictionaryPropertiesByNameAndAttributeReferences)
{
    parseDictionary("QYX C { ATTR code { DOMAIN PDomUser; hint = \"enter a code\"; mirror = \"N_ATTR#name\";"
                    " stray = \"N_ATTR#nothing\"; } ATTR name { DOMAIN PDomUser; } }");
    NDdAttrRef element = attributeElement("code");
    ASSERT_TRUE(element.get());
    SPtr<NBwAttrInfo> attr = makeAttr("PDomUser", {}, "code", attrKindPlain, element);

    EXPECT_TRUE(attr->hasPropertyName("hint"));
    EXPECT_TRUE(attr->hasPropertyName("LEN"));
    EXPECT_FALSE(attr->hasPropertyName("colour"));
    // Found along the element's domain chain in the dictionary.
    EXPECT_TRUE(attr->hasPropertyName("trim"));

    SPtr<NBaPropRes> result;
    ASSERT_EQ(attr->getPropertyByName("hint", result, ""), 0);
    EXPECT_EQ(result->getType(), NBaPropRes::typeString);
    EXPECT_EQ(textOf(result), "enter a code");
    // An unknown name is no error: the call still returns 0 and the text is empty.
    ASSERT_EQ(attr->getPropertyByName("colour", result, ""), 0);
    EXPECT_EQ(textOf(result), "");
    ASSERT_EQ(attr->getPropertyByName("len", result, ""), 0);
    EXPECT_EQ(result->getInt32(), 20);

    // "mirror" points at another attribute's value, which can only be read from an object, so the
    // error names the property that was asked for.
    const mdtest::Raised noObject = raised([&] { attr->getPropertyByName("mirror", result, ""); });
    EXPECT_EQ(noObject.id, VxMsgValObjectDep);
    EXPECT_EQ(noObject.parameters, std::vector<std::string>{"mirror"});

    mdtest::TestObject object({"code", "name"});
    // Texts pair with the attribute names by index, so "name" is index 1 and gives "Smith". The
    // loaded list then holds just 1, proving that "code" was not read along the way.
    object.texts = {"C1", "Smith"};
    ASSERT_EQ(attr->getObjectPropertyByName("mirror", &object, 0, result, ""), 0);
    EXPECT_EQ(textOf(result), "Smith");
    EXPECT_EQ(object.loaded, std::vector<std::int32_t>{1});

    // Here the error names the missing attribute "nothing", not the property "stray" that refers
    // to it.
    const mdtest::Raised unknown = raised([&] { attr->getObjectPropertyByName("stray", &object, 0, result, ""); });
    EXPECT_EQ(unknown.id, VxMsgNoTranslationFound);
    EXPECT_EQ(unknown.parameters, std::vector<std::string>{"nothing"});
}

TEST_F(MetadataTest, DescriptorFormatsDateTimeValuesByItsDbFormat)
{
    // One value with both date and time parts serves all kinds; the type code and the format
    // decide which parts appear.
    const qyx::platform::DateTime value(2024, 1, 5, 13, 45, 10);
    EXPECT_EQ(makeAttr("PDomDate")->formatDateTime(5, value), "2024-01-05");
    EXPECT_EQ(makeAttr("PDomTime")->formatDateTime(6, value), "13:45:10");
    EXPECT_EQ(makeAttr("PDomTimestamp")->formatDateTime(7, value), "2024-01-05 13:45:10");
    EXPECT_EQ(makeAttr("PDomDate", {{propIdDbFormat, "%d.%m.%Y"}})->formatDateTime(5, value), "05.01.2024");
    // The default property reads the clock through it.
    SPtr<NBwAttrInfo> dotted = makeAttr("PDomDate", {{propIdDbFormat, "%d.%m.%Y"}});
    SPtr<NBaPropRes> result;
    ASSERT_EQ(dotted->getProperty(propIdDefault, result, ""), 0);
    EXPECT_EQ(textOf(result).size(), 10u);
    // The length check cannot tell this format from "%Y-%m-%d", as both give 10 characters, so the
    // text is also parsed against the dotted format.
    EXPECT_EQ(isValidDate(textOf(result), "%d.%m.%Y"), 1) << textOf(result);
}

TEST_F(MetadataTest, DescriptorFieldsReadOwnerAndReferences)
{
    SPtr<NBwAttrInfo> attr = makeAttr("PDomInt32", {}, "qty");
    EXPECT_EQ(attr->getClassName(), "Order");
    EXPECT_EQ(attr->getTableName(), "orders");
    EXPECT_EQ(attr->getLength(), -1);
    EXPECT_EQ(attr->getDomainType(), 3);
    EXPECT_EQ(attr->getMltfRefIndex(), -1);
    EXPECT_STREQ(attr->GetRuntimeClass()->className, "NBwAttrInfo");

    struct Ref : NBaRefCount {};
    SPtr<Ref> a(new Ref);
    SPtr<Ref> b(new Ref);
    attr->addReference<NBaRefCount>(a.get());
    EXPECT_EQ(attr->getRefCount(), 1);
    // One count belongs to the local pointer and one to the descriptor, which therefore shares
    // ownership of what it references.
    EXPECT_EQ(a->refCount(), 2);
    EXPECT_TRUE(attr->isInReference<NBaRefCount>(a.get()));
    // Membership goes by identity: b has the same type as a but was never added.
    EXPECT_FALSE(attr->isInReference<NBaRefCount>(b.get()));
}

TEST_F(MetadataTest, PropertyOfKindThreeStaysWithItsCaller)
{
    // Declared outside the inner block because the descriptor works on this container by address.
    // It must outlive the descriptor, and it is still readable after the descriptor has been
    // released.
    NBaPropCont callers;
    callers.setProperty(propIdLen, "7");
    {
        SPtr<NBwAttrInfo> property(new NBwAttrInfo(&owner, {}, attrKindProperty, "note", "", "", "",
                                                   NBwDomain::getDomain("PDomChar"), false, false, false, true,
                                                   false, &callers, logNever));
        // Called by hand because the descriptor is constructed directly here; this step reads len
        // for the display length.
        property->evalStaticProperties();
        EXPECT_EQ(property->getDisplayLen(), 7);
    }
    // len, then trim and nil, which the descriptor copied from the domain.
    EXPECT_EQ(callers.getSize(), 3);
}
