// The dictionary-language reference (docs/dictionary.md) lists, for every
// property with functions, the function names that the property factory
// takes, in the order it looks them up: a row "| `N_NAME..." per function
// in the section of the property.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/property.h"

namespace {

std::string readReference()
{
    std::ifstream in(std::string(QYX_FIXTURES_DIR) + "/../../docs/dictionary.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The function names of the table rows in the "### " section whose heading
// names the property (written `name`), up to the next heading.
std::vector<std::string> documentedFunctions(const std::string& reference, const std::string& property)
{
    std::vector<std::string> names;
    std::istringstream lines(reference);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        if (line.rfind("#", 0) == 0) {
            inSection = line.rfind("### ", 0) == 0 && line.find("`" + property + "`") != std::string::npos;
            continue;
        }
        if (!inSection || line.rfind("| `N_", 0) != 0) continue;
        const std::size_t start = 3;
        const std::size_t end = line.find_first_of("#`", start);
        names.push_back(line.substr(start, end - start));
    }
    return names;
}

TEST(PropertyReference, ListsEveryFunctionThePropertyFactoryTakes)
{
    const std::string reference = readReference();
    ASSERT_FALSE(reference.empty()) << "docs/dictionary.md not found";
    const struct {
        const char* property;
        std::int32_t id;
    } properties[] = {
        {"validation", propIdValidation}, {"default", propIdDefault}, {"nil", propIdNil},
        {"optimistic", propIdOptimistic}, {"valueset", propIdValueSet}, {"mandatory", propIdMandatory},
        {"trim", propIdTrim},
    };
    for (const auto& p : properties) {
        const std::vector<std::string> registered = propertyTokenNames(p.id);
        EXPECT_FALSE(registered.empty()) << p.property;
        EXPECT_EQ(documentedFunctions(reference, p.property), registered) << p.property;
    }
    // Properties whose texts are plain values have no functions.
    EXPECT_TRUE(propertyTokenNames(propIdLen).empty());
    EXPECT_TRUE(propertyTokenNames(propIdFormat).empty());
}

}  // namespace
