// The export window driven through the forms model, with scripted answers
// to its message boxes.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "export/fexport.h"
#include "platform/message_box.h"
#include "support/tool_databases.h"

namespace qyx::test {

// Answers every box (OK unless an answer is queued) and keeps what it saw.
class ScriptedBoxes {
public:
    ScriptedBoxes()
    {
        previous_ = platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
            seen.push_back(r);
            if (answers.empty()) return static_cast<int>(platform::IdOk);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    ~ScriptedBoxes() { platform::setMessageBoxAnswerer(previous_); }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& r : seen) out.push_back(r.text);
        return out;
    }
    std::vector<platform::MessageBoxRequest> seen;
    std::deque<int> answers;

private:
    platform::MessageBoxAnswerer previous_;
};

// A loaded export window.
inline std::shared_ptr<tools::FExport> exportWindow()
{
    auto w = tools::FExport::create();
    w->load();
    return w;
}

inline void choosePreset(tools::FExport& w, const std::string& name)
{
    for (int i = 0; i < w.CPreset.listCount(); ++i) {
        if (w.CPreset.list(i) == name) {
            w.CPreset.setListIndex(i);
            return;
        }
    }
    FAIL() << "no preset " << name;
}

// The lines of a file written with CR LF ends.
inline std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            if (from < text.size()) out.push_back(text.substr(from));
            return out;
        }
        out.push_back(text.substr(from, end - from));
        from = end + 2;
    }
}

}  // namespace qyx::test
