// What the business-layer tests share: folders of their own for the
// registry and the Windows directory, the scripted message-box answerer, an
// application object that records what the layer asks of it, an
// application object to call late-bound, and calls by name.
#pragma once

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "automation/loader.h"
#include "automation/object.h"
#include "bizlayer/layer.h"
#include "bizlayer/values.h"
#include "platform/message_box.h"
#include "support/dispatch_names.h"
#include "support/scoped_env.h"

namespace qyx::test {

using namespace qyx::automation;
using namespace qyx::bizlayer;

// A fresh folder, removed with everything in it; QYX_REGISTRY_DIR and
// QYX_WINDOWS_DIR point into it meanwhile.
class FreshFolders {
public:
    FreshFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qyx-bizlayer-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        std::filesystem::create_directories(root_ / "registry");
        std::filesystem::create_directories(root_ / "windows");
        registry_.emplace("QYX_REGISTRY_DIR", (root_ / "registry").string());
        windows_.emplace("QYX_WINDOWS_DIR", (root_ / "windows").string());
    }
    FreshFolders(const FreshFolders&) = delete;
    FreshFolders& operator=(const FreshFolders&) = delete;
    ~FreshFolders()
    {
        registry_.reset();
        windows_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path windows() const { return root_ / "windows"; }

private:
    std::filesystem::path root_;
    std::optional<ScopedEnv> registry_;
    std::optional<ScopedEnv> windows_;
};

inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers every message box from a script (Ignore when the script is used
// up) and keeps the texts shown; the default policy comes back after it.
class ScriptedBoxes {
public:
    explicit ScriptedBoxes(std::vector<int> answers = {}) : answers_(answers.begin(), answers.end())
    {
        qyx::platform::setMessageBoxAnswerer([this](const qyx::platform::MessageBoxRequest& request) {
            shown.push_back(request);
            if (answers_.empty()) return static_cast<int>(qyx::platform::IdIgnore);
            const int answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;
    ~ScriptedBoxes() { qyx::platform::setMessageBoxAnswerer({}); }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const auto& request : shown) all.push_back(request.text);
        return all;
    }

    std::vector<qyx::platform::MessageBoxRequest> shown;

private:
    std::deque<int> answers_;
};

// A stand-in for the application object: keeps the lines traced through it
// and counts the hand-overs; it is theBmApp for its lifetime, with the layer's
// switches as given.
class RecordingApplication final : public ApplicationServices {
public:
    explicit RecordingApplication(bool trace = true, bool asserting = false)
        : saved_(layerState())
    {
        layerState().theBmApp = this;
        layerState().globalHaveToTrace = trace;
        layerState().asserting = asserting;
        traces_ = trace;
    }
    RecordingApplication(const RecordingApplication&) = delete;
    RecordingApplication& operator=(const RecordingApplication&) = delete;
    ~RecordingApplication() { layerState() = saved_; }

    void TRACE(std::int16_t theDll, std::int16_t theType, const std::string& text) override
    {
        lines.push_back({theDll, theType, text});
    }
    bool haveToTrace() const override { return traces_; }
    void traceStack() override { ++stackTraces; }
    void handOverAssertion() override { ++startAsserts; }
    IDispatch* mainWindow() const override { return window; }
    std::int32_t fileError(std::int32_t number, IDispatch*) override
    {
        filed.push_back(number);
        return number;
    }

    struct Line {
        std::int16_t dll;
        std::int16_t type;
        std::string text;
        friend bool operator==(const Line&, const Line&) = default;
    };
    // The texts of the lines of one type.
    std::vector<std::string> textsOfType(std::int16_t type) const
    {
        std::vector<std::string> texts;
        for (const Line& line : lines)
            if (line.type == type) texts.push_back(line.text);
        return texts;
    }

    std::vector<Line> lines;
    int stackTraces = 0;
    int startAsserts = 0;
    IDispatch* window = nullptr;
    // The numbers the layer's trap filed.
    std::vector<std::int32_t> filed;

private:
    LayerState saved_;
    bool traces_;
};

inline std::ostream& operator<<(std::ostream& out, const RecordingApplication::Line& line)
{
    return out << "(" << line.dll << ", " << line.type << ", \"" << line.text << "\")";
}

// The layer's switches as given for the lifetime of the object, without an
// application object.
class LayerSwitches {
public:
    explicit LayerSwitches(bool asserting, bool trace = false) : saved_(layerState())
    {
        layerState().theBmApp = nullptr;
        layerState().asserting = asserting;
        layerState().globalHaveToTrace = trace;
    }
    LayerSwitches(const LayerSwitches&) = delete;
    LayerSwitches& operator=(const LayerSwitches&) = delete;
    ~LayerSwitches() { layerState() = saved_; }

private:
    LayerState saved_;
};

// ---- An application object, called late-bound ----

// clang-format off
// {5B1E2A7C-3D4F-4E8A-9C21-7F6A0B3D9E45}
inline constexpr IID IID_ITestTarget{0x5B1E2A7C, 0x3D4F, 0x4E8A, {0x9C, 0x21, 0x7F, 0x6A, 0x0B, 0x3D, 0x9E, 0x45}};
#define ITestTarget_MEMBERS(M) \
    M(method, echo, autoId, "Answers its argument", 0, In<Variant, "value">, Retval<Variant, "result">) \
    M(method, fill, autoId, "Stores a text in the caller's variable", 0, InOut<Variant, "variable">) \
    M(method, missingArgument, autoId, "Whether the argument was left out", 0, \
      Optional<Variant, "value">, Retval<Bool, "missing">) \
    M(method, doStop, autoId, "Counts the stops", 0) \
    M(get, stops, autoId, "The stops counted", 0, Retval<Long, "count">)
// clang-format on
QYX_DUAL_INTERFACE(ITestTarget, ITestTarget_MEMBERS, IID_ITestTarget, "An application object of the tests", int)

class TestTarget final : public qyx::automation::DualObject<TestTarget, ITestTarget> {
public:
    HRESULT echo(VARIANT value, VARIANT* result) override { return VariantCopyInd(result, &value); }
    HRESULT fill(VARIANT* variable) override
    {
        VariantClear(variable);
        variable->vt = VT_BSTR;
        variable->bstrVal = bstrFromUtf8("filled");
        return S_OK;
    }
    HRESULT missingArgument(VARIANT value, VARIANT_BOOL* missing) override
    {
        *missing = isMissingArgument(value) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT doStop() override
    {
        ++stops_;
        return S_OK;
    }
    HRESULT get_stops(std::int32_t* count) override
    {
        *count = stops_;
        return S_OK;
    }

private:
    std::int32_t stops_ = 0;
};

inline ObjectRef<TestTarget> newTestTarget() { return ObjectRef<TestTarget>::adopt(new TestTarget()); }

// ---- Calls ----

// A late-bound call by name; its HRESULT, with *exception filled for
// DISP_E_EXCEPTION.
inline HRESULT invokeByName(IDispatch* object, const char* name, std::uint16_t flags, std::vector<VARIANT> arguments,
                            VARIANT* result = nullptr, EXCEPINFO* exception = nullptr)
{
    return qyx::automation::callByName(object, name, flags, arguments, result, exception);
}

// A late-bound call by name, answering what the member answered: the scode
// of a DISP_E_EXCEPTION in its place.
inline HRESULT lateBound(IDispatch* object, const char* name, std::uint16_t flags, std::vector<VARIANT> arguments,
                         VARIANT* result = nullptr)
{
    EXCEPINFO exception{};
    HRESULT hr = qyx::automation::callByName(object, name, flags, arguments, result, &exception);
    if (hr == DISP_E_EXCEPTION) hr = exception.scode;
    clearExceptionInfo(exception);
    return hr;
}

// A BSTR freed with the object.
class Bstr {
public:
    explicit Bstr(std::string_view text) : text_(bstrFromUtf8(text)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(text_); }
    operator BSTR() const { return text_; }
    BSTR* address() { return &text_; }

private:
    BSTR text_;
};

inline std::string taken(BSTR text)
{
    std::string out = utf8FromBstr(text);
    SysFreeString(text);
    return out;
}

// A VARIANT holding the text, for an argument.
inline VariantValue textArg(std::string_view text) { return VariantValue::text(text); }

}  // namespace qyx::test
