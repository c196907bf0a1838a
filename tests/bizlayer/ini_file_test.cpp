// IniFile over the platform's private-profile calls, in a Windows directory
// of its own.
#include <functional>

#include <gtest/gtest.h>

#include "bizlayer/ini_file.h"
#include "layer_support.h"

namespace {

using namespace qyx::test;

// A fresh Windows directory with an IniFile on "app.ini" in it.
class Ini {
public:
    // Members are built in the order of their declaration, so the folders, the message-box
    // answerer and the application object are in place before newIniFile runs. They are destroyed
    // in reverse, which releases the file object while all three still stand.
    Ini() : file_(newIniFile())
    {
        VariantValue name = VariantValue::text("app.ini");
        EXPECT_EQ(file_->init(&name.get()), S_OK);
    }

    // Answers the text together with the HRESULT, so one comparison checks both. Leaving the
    // fallback out passes a VARIANT marked as a missing argument, and taken frees the returned
    // BSTR.
    std::pair<std::string, HRESULT> getString(std::string_view section, std::string_view entry,
                                              VariantValue fallback = VariantValue::missing())
    {
        Bstr s(section), e(entry);
        BSTR result = nullptr;
        const HRESULT hr = file_->getString(s.address(), e.address(), &fallback.get(), &result);
        return {taken(result), hr};
    }
    std::pair<std::int16_t, HRESULT> getNumber(std::string_view section, std::string_view entry,
                                               VariantValue fallback = VariantValue::missing())
    {
        Bstr s(section), e(entry);
        // Starts at -1 so that a call which stores nothing cannot pass for one that answered 0.
        std::int16_t result = -1;
        const HRESULT hr = file_->getNumber(s.address(), e.address(), &fallback.get(), &result);
        return {result, hr};
    }
    std::pair<bool, HRESULT> getBoolean(std::string_view section, std::string_view entry,
                                        VariantValue fallback = VariantValue::missing())
    {
        Bstr s(section), e(entry);
        VARIANT_BOOL result = VARIANT_FALSE;
        const HRESULT hr = file_->getBoolean(s.address(), e.address(), &fallback.get(), &result);
        // Only VARIANT_TRUE, which is -1, counts as true. A stored 2 handed through unchanged
        // would come out as false, so the cases also check that the answer is normalised.
        return {result == VARIANT_TRUE, hr};
    }
    HRESULT setString(std::string_view section, std::string_view entry, std::string_view value)
    {
        Bstr s(section), e(entry), v(value);
        return file_->setString(s.address(), e.address(), v.address());
    }
    std::string text() const { return fileText(folders.windows() / "app.ini"); }
    // Replaces the whole file. The stream is a temporary, closed at the end of the statement, so
    // the text is written out before the next call on the IniFile.
    void write(const std::string& text) const { std::ofstream(folders.windows() / "app.ini") << text; }

    IniFile& file() { return *file_; }

    FreshFolders folders;
    ScriptedBoxes boxes;
    RecordingApplication app;

private:
    ObjectRef<IniFile> file_;
};

struct IniCase {
    const char* name;
    std::function<void(Ini&)> run;
};

TEST(IniFile, EdgeCasesEachInAFreshWindowsDirectory)
{
    const IniCase cases[] = {
        {"a missing entry with a default is written back, and found the next time",
         [](Ini& i) {
             EXPECT_EQ(i.getString("Explorer", "ApplicationController", VariantValue::text("Default")),
                       std::pair(std::string("Default"), S_OK));
             EXPECT_EQ(i.text(), "[Explorer]\nApplicationController=Default\n");
             // Rewriting the file behind the object's back shows that the next read goes to the
             // file and repeats neither the earlier answer nor the default.
             i.write("[Explorer]\nApplicationController=Orders.Controller\n");
             EXPECT_EQ(i.getString("Explorer", "ApplicationController", VariantValue::text("Default")).first,
                       "Orders.Controller");
         }},
        {"without a default it is written back empty",
         [](Ini& i) {
             EXPECT_EQ(i.getString("MSAPPS", "MSINFO"), std::pair(std::string(), S_OK));
             EXPECT_EQ(i.text(), "[MSAPPS]\nMSINFO=\n");
         }},
        {"numbers: the leading digits; a missing one writes its default",
         [](Ini& i) {
             i.write("[S]\nmixed=12abc\n");
             // 12abc gives 12 with S_OK; the default 7 is for a missing entry and not for a partly
             // numeric one. The file check below shows that the mixed text stays as it was.
             EXPECT_EQ(i.getNumber("S", "mixed", VariantValue::shortNumber(7)), std::pair(std::int16_t{12}, S_OK));
             EXPECT_EQ(i.getNumber("S", "missing", VariantValue::shortNumber(5)), std::pair(std::int16_t{5}, S_OK));
             EXPECT_EQ(i.text(), "[S]\nmixed=12abc\nmissing=5\n");
             EXPECT_EQ(i.getNumber("S", "zero"), std::pair(std::int16_t{0}, S_OK));
         }},
        {"booleans: any number but 0 is True; a missing one writes 0",
         [](Ini& i) {
             i.write("[S]\ntwo=2\n");
             EXPECT_EQ(i.getBoolean("S", "two"), std::pair(true, S_OK));
             EXPECT_EQ(i.getBoolean("S", "missing"), std::pair(false, S_OK));
             // True is written as 1 and not as the -1 of VARIANT_TRUE.
             EXPECT_EQ(i.getBoolean("S", "set", VariantValue::boolean(true)), std::pair(true, S_OK));
             EXPECT_EQ(i.text(), "[S]\ntwo=2\nmissing=0\nset=1\n");
         }},
        {"the sentinels read as missing even when the file holds them",
         [](Ini& i) {
             // Both stored values equal the markers for no entry, so they cannot be told from an
             // absent one: the reads answer the defaults t and 1, which then replace the markers
             // in the file.
             i.write("[S]\ntext=%@#\nnumber=-3756\n");
             EXPECT_EQ(i.getString("S", "text", VariantValue::text("t")).first, "t");
             EXPECT_EQ(i.getNumber("S", "number", VariantValue::shortNumber(1)).first, 1);
             EXPECT_EQ(i.text(), "[S]\ntext=t\nnumber=1\n");
         }},
        {"a stored 40000 raises overflow and writes nothing back",
         [](Ini& i) {
             // 40000 is above 32767, the largest signed 16-bit value. The read fails before any
             // write-back, so the default 1 does not replace the stored number, and getBoolean
             // fails alike because it reads through getNumber.
             i.write("[S]\nbig=40000\n");
             EXPECT_EQ(i.getNumber("S", "big", VariantValue::shortNumber(1)).second,
                       static_cast<HRESULT>(0x800A0006u));
             EXPECT_EQ(i.getBoolean("S", "big").second, static_cast<HRESULT>(0x800A0006u));
             EXPECT_EQ(i.text(), "[S]\nbig=40000\n");
             EXPECT_TRUE(i.app.textsOfType(2).empty());
         }},
        {"a value the platform refuses asserts and traces nothing",
         [](Ini& i) {
             // The line break makes the platform call fail, yet the caller still gets S_OK; the
             // refusal shows only in the assertion.
             EXPECT_EQ(i.setString("S", "entry", "two\nlines"), S_OK);
             EXPECT_EQ(i.boxes.texts(),
                       (std::vector<std::string>{"Assertion failed: IniFile::setString: WritePrivateProfileString failed"}));
             // The assertion's own line only: no line of setString.
             EXPECT_EQ(i.app.textsOfType(2),
                       (std::vector<std::string>{"Assertion failed: IniFile::setString: WritePrivateProfileString failed"}));
         }},
        {"empty arguments assert, and the call goes on",
         [](Ini& i) {
             // The ten assertions follow the calls from the outside in. getString adds one;
             // getNumber adds four, its own and those of setNumber and setString on the
             // write-back; getBoolean adds its own and the same four, because it reads through
             // getNumber.
             i.getString("", "entry");
             i.getNumber("S", "");
             i.getBoolean("", "");
             // A missing number is written back, which the platform
             // refuses for an empty name.
             EXPECT_EQ(i.boxes.texts(), (std::vector<std::string>{
                                            "Assertion failed: IniFile::getString invalid arguments",
                                            "Assertion failed: IniFile::getNumber invalid arguments",
                                            "Assertion failed: IniFile::setNumber invalid arguments",
                                            "Assertion failed: IniFile::setString: invalid arguments",
                                            "Assertion failed: IniFile::setString: WritePrivateProfileString failed",
                                            "Assertion failed: IniFile::getBoolean invalid arguments",
                                            "Assertion failed: IniFile::getNumber invalid arguments",
                                            "Assertion failed: IniFile::setNumber invalid arguments",
                                            "Assertion failed: IniFile::setString: invalid arguments",
                                            "Assertion failed: IniFile::setString: WritePrivateProfileString failed",
                                        }));
         }},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built and destroyed within one turn of the loop, so the process-wide answerer and layer
        // state of one case are gone before the next case sets its own.
        Ini i;
        c.run(i);
    }
}

TEST(IniFile, TracesEveryReadAndWrite)
{
    Ini i;
    i.getString("S", "text", VariantValue::text("a"));
    i.getNumber("S", "n", VariantValue::shortNumber(5));
    i.getBoolean("S", "b");
    std::int16_t value = 9;
    Bstr s("S"), n("n");
    ASSERT_EQ(i.file().setNumber(s.address(), n.address(), &value), S_OK);
    VARIANT_BOOL truth = VARIANT_TRUE;
    Bstr b("b");
    ASSERT_EQ(i.file().setBoolean(s.address(), b.address(), &truth), S_OK);
    // Lines are traced after the work, so the inner calls come first. getBoolean on the missing b
    // gives four: setString, setNumber, getNumber, getBoolean. getString traces only itself
    // although it writes its default back, and setBoolean goes to setString without passing
    // through setNumber.
    EXPECT_EQ(i.app.textsOfType(2), (std::vector<std::string>{
                                        "IniFile::getString: app.ini[S] text='a'",
                                        "IniFile::setString: app.ini[S] n<='5'",
                                        "IniFile::setNumber: app.ini[S] n<='5'",
                                        "IniFile::getNumber: app.ini[S] n='5'",
                                        "IniFile::setString: app.ini[S] b<='0'",
                                        "IniFile::setNumber: app.ini[S] b<='0'",
                                        "IniFile::getNumber: app.ini[S] b='0'",
                                        "IniFile::getBoolean: app.ini[S] b='False'",
                                        "IniFile::setString: app.ini[S] n<='9'",
                                        "IniFile::setNumber: app.ini[S] n<='9'",
                                        "IniFile::setString: app.ini[S] b<='1'",
                                        "IniFile::setBoolean: app.ini[S] b<='1'",
                                    }));
    EXPECT_EQ(i.text(), "[S]\ntext=a\nn=9\nb=1\n");
}

TEST(IniFile, InitNamesTheFileOnceAndAssertsTheSecondTime)
{
    FreshFolders folders;
    ScriptedBoxes boxes;
    RecordingApplication app(true, true);
    auto file = newIniFile();
    VariantValue missing = VariantValue::missing();
    // A missing argument and a null pointer both leave the name open: the default file is used,
    // and a name can still be given later.
    ASSERT_EQ(file->init(&missing.get()), S_OK);
    ASSERT_EQ(file->init(nullptr), S_OK);
    Bstr s("S"), e("e");
    BSTR read = nullptr;
    // Reading a missing entry writes it back and so creates the file. The test uses this to learn
    // which name the object holds.
    ASSERT_EQ(file->getString(s.address(), e.address(), &missing.get(), &read), S_OK);
    SysFreeString(read);
    EXPECT_TRUE(std::filesystem::exists(folders.windows() / "vx_base.ini"));
    EXPECT_TRUE(boxes.shown.empty());

    VariantValue first = VariantValue::text("first.ini"), second = VariantValue::text("second.ini");
    ASSERT_EQ(file->init(&first.get()), S_OK);
    // The second name asserts but still takes effect: the next read creates second.ini, and
    // first.ini never comes into being.
    ASSERT_EQ(file->init(&second.get()), S_OK);
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Assertion failed: IniFile::init: Cannot be called twice"}));
    ASSERT_EQ(file->getString(s.address(), e.address(), &missing.get(), &read), S_OK);
    SysFreeString(read);
    EXPECT_TRUE(std::filesystem::exists(folders.windows() / "second.ini"));
    EXPECT_FALSE(std::filesystem::exists(folders.windows() / "first.ini"));

    // Late-bound with the default left out, and an absolute name.
    auto other = newIniFile();
    // An absolute name is used as it stands, so the file lands in the root folder and not in its
    // windows folder.
    VariantValue absolute = VariantValue::text((folders.root() / "elsewhere.ini").string());
    ASSERT_EQ(lateBound(other.get(), "init", DISPATCH_METHOD, {absolute.get()}), S_OK);
    VariantValue result;
    // The name in capitals still finds the member. The textArg temporaries live until the end of
    // the full expression, so their strings stay valid during the call.
    ASSERT_EQ(lateBound(other.get(), "GETSTRING", DISPATCH_METHOD, {textArg("A").get(), textArg("b").get()},
                        result.out()),
              S_OK);
    EXPECT_EQ(textOf(result.get()), "");
    EXPECT_EQ(fileText(folders.root() / "elsewhere.ini"), "[A]\nb=\n");
}

}  // namespace
