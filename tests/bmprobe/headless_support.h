// What the browser's checks in headless Chromium share: the address the
// browser announced, and the texts of the page's elements.
#pragma once

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/webdriver.h"

namespace qyx::test {

// The address the browser announced on standard error.
struct Address {
    std::string origin, token;
};

inline std::optional<Address> addressIn(const std::string& announced)
{
    static const std::regex form("Kmx Bm Browser: (http://127\\.0\\.0\\.1:[0-9]+)/\\?token=([0-9a-f]{64})\n");
    std::smatch m;
    if (!std::regex_search(announced, m, form)) return std::nullopt;
    return Address{m[1], m[2]};
}

inline std::string textContent(WebDriver& browser, const std::string& element)
{
    const auto value = browser.property(element, "textContent");
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The texts of the elements the selector matches, rendered or not; read
// again when the page replaced an element meanwhile.
inline std::vector<std::string> textsOf(WebDriver& browser, const std::string& css)
{
    for (int attempt = 0;; ++attempt) {
        try {
            std::vector<std::string> texts;
            for (const std::string& element : browser.findAll(css)) texts.push_back(textContent(browser, element));
            return texts;
        } catch (const WebDriverError&) {
            if (attempt == 20) throw;
        }
    }
}

inline bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

inline void clickWhenThere(WebDriver& browser, const std::string& css)
{
    ASSERT_TRUE(browser.clickWhenThere(css)) << css;
}

}  // namespace qyx::test
