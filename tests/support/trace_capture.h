// TraceCapture: sends the object server's trace to a file of a fresh
// temporary directory for the lifetime of the object, so a test can check
// the exact lines a piece of code writes. The registry store and WIN.INI are
// redirected to that directory; on destruction the trace falls back to no
// settings (level 0) and the directory is removed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/layer_setting.h"
#include "foundation/trace.h"
#include "platform/registry.h"
#include "support/scoped_env.h"

namespace qyx::test {

class TraceCapture {
public:
    explicit TraceCapture(std::uint32_t level)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qyx-tracecap-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        std::filesystem::create_directories(dir_ + "/registry");
        std::filesystem::create_directories(dir_ + "/windows");
        registry_.emplace("QYX_REGISTRY_DIR", dir_ + "/registry");
        windows_.emplace("QYX_WINDOWS_DIR", dir_ + "/windows");
        file_ = dir_ + "/capture.trc";
        setNumber("Trace Level", level);
        setText("Trace Output File", file_);
        NBaTrace::setProductKey("");
        NBaTrace::reset();
    }
    ~TraceCapture()
    {
        std::filesystem::create_directories(dir_ + "/none");
        registry_.emplace("QYX_REGISTRY_DIR", dir_ + "/none");
        NBaTrace::setProductKey("");
        NBaTrace::reset();
        windows_.reset();
        registry_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Everything written to the trace file so far.
    std::string text() const
    {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

    const std::string& directory() const { return dir_; }

    static void setNumber(const std::string& name, std::uint32_t value)
    {
        setValue(name, platform::REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value));
    }
    static void setText(const std::string& name, const std::string& value)
    {
        setValue(name, platform::REG_SZ, value + '\0');
    }

private:
    static void setValue(const std::string& name, std::uint32_t type, const std::string& data)
    {
        platform::RegKey key;
        if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, layerEnvironmentKey, key) != platform::ERROR_SUCCESS ||
            platform::RegSetValueEx(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())) !=
                platform::ERROR_SUCCESS) {
            throw std::runtime_error("cannot write trace setting " + name);
        }
        platform::RegCloseKey(key);
    }

    std::string dir_;
    std::string file_;
    std::optional<ScopedEnv> registry_, windows_;
};

}  // namespace qyx::test
