// Helpers of the session tests: a copy of the object server registered by
// qyxreg into a fresh registry folder (so its sessions are the first of the
// process), its trace settings in that registry, and a session driven
// either early-bound through IVxSession or late-bound by member name.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "automation/safearray.h"
#include "automation/variant.h"
#include "foundation/layer_setting.h"
#include "platform/registry.h"
#include "server/interfaces.h"
#include "server/server_support.h"

namespace sessiontest {

using namespace qyx::server;
using qyx::test::readFile;
using qyx::test::runProgram;

// A copy of a server library in a folder of its own, registered into the
// registry folder beside it, which is the current one while this lives.
// The copy is loaded apart from every other one, so its process-wide state
// (session numbers, built-in dictionaries, trace) starts afresh.
class FreshServer {
public:
    explicit FreshServer(const std::string& library = QYX_SERVER_LIBRARY)
    {
        folder_ = qyx::test::freshDirectory("session");
        std::filesystem::create_directories(folder_ / "registry");
        path_ = (folder_ / "libqyxserver.so").string();
        std::filesystem::copy_file(library, path_);
        std::filesystem::copy_file(QYX_SERVER_TLB, folder_ / "qyx.tlb");
        if (const char* old = std::getenv("QYX_REGISTRY_DIR")) previousRegistry_ = old;
        setenv("QYX_REGISTRY_DIR", (folder_ / "registry").c_str(), 1);
        registered_ = runProgram({QYX_QYXREG, path_}) == 0;
    }
    // The sessions are released by now: the copy is unloaded when it may be.
    ~FreshServer()
    {
        CoFreeUnusedLibraries();
        if (previousRegistry_) setenv("QYX_REGISTRY_DIR", previousRegistry_->c_str(), 1);
        else unsetenv("QYX_REGISTRY_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FreshServer(const FreshServer&) = delete;
    FreshServer& operator=(const FreshServer&) = delete;

    bool registered() const { return registered_; }
    const std::filesystem::path& folder() const { return folder_; }

    // The trace level and file, as the library reads them when it loads
    // (the settings of its own product key) and when a session connects
    // without a product name (the family's environment key).
    void setTrace(std::uint32_t level, bool whenLoaded = true)
    {
        const std::string loadKey = layerProductsKey + "\\KMX BD Layer\\" + layerProductSubKey;
        for (const std::string& key : {loadKey, layerEnvironmentKey}) {
            if (key == loadKey && !whenLoaded) continue;
            setValue(key, "Trace Level", qyx::platform::REG_DWORD,
                     std::string(reinterpret_cast<const char*>(&level), sizeof level));
            const std::string file = traceFile().string();
            setValue(key, "Trace Output File", qyx::platform::REG_SZ, file + '\0');
        }
    }
    std::filesystem::path traceFile() const { return folder_ / "session.trc"; }
    std::string trace() const { return readFile(traceFile().string()); }

    // A new session by ProgID, as its early-bound interface; null with the
    // answer in hr when the creation fails.
    IVxSession* create(HRESULT* hr = nullptr) const
    {
        void* made = nullptr;
        const HRESULT answer = CoCreateInstance("VxSession", nullptr, IID_IVxSession, &made);
        if (hr != nullptr) *hr = answer;
        return static_cast<IVxSession*>(made);
    }

    // The loaded copy's DllCanUnloadNow; E_FAIL when it is not loaded.
    HRESULT canUnloadNow() const
    {
        void* library = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr) return E_FAIL;
        auto* entry = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllCanUnloadNow"));
        const HRESULT hr = entry != nullptr ? entry() : E_FAIL;
        dlclose(library);
        return hr;
    }

private:
    static void setValue(const std::string& key, const std::string& name, std::uint32_t type, const std::string& data)
    {
        qyx::platform::RegKey handle;
        if (qyx::platform::RegCreateKeyEx(qyx::platform::HKEY_LOCAL_MACHINE, key, handle) !=
                qyx::platform::ERROR_SUCCESS ||
            qyx::platform::RegSetValueEx(handle, name, type, data.data(), static_cast<std::uint32_t>(data.size())) !=
                qyx::platform::ERROR_SUCCESS) {
            throw std::runtime_error("cannot write " + name);
        }
        qyx::platform::RegCloseKey(handle);
    }

    std::filesystem::path folder_;
    std::string path_;
    std::optional<std::string> previousRegistry_;
    bool registered_ = false;
};

enum class Binding { early, late };

// A member called by name; a failure's DISP_E_EXCEPTION is replaced by the
// code of its exception information.
inline HRESULT lateCall(IDispatch* object, const std::string& name, std::uint16_t flags,
                        std::span<const VARIANT> arguments, VARIANT* result)
{
    EXCEPINFO exception{};
    const HRESULT hr = qyx::automation::callByName(object, name, flags, arguments, result, &exception);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr == DISP_E_EXCEPTION ? exception.scode : hr;
}

inline const char* bindingName(Binding binding) { return binding == Binding::early ? "early" : "late"; }

// What the first error object of a session's newest call says: its
// ErrorId and its parameters (getErrorObject with set 1).
struct ErrorSeen {
    std::string id;
    std::vector<std::string> parameters;
    bool operator==(const ErrorSeen&) const = default;
};
// Empty when the newest call left no status.
inline ErrorSeen firstErrorOfNewestCall(IVxSession* session)
{
    IDispatch* object = nullptr;
    std::int32_t set = 0;
    if (session == nullptr || FAILED(session->getErrorObject(1, &object, &set)) || object == nullptr) return {};
    ErrorSeen error;
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(lateCall(object, "ErrorId", DISPATCH_PROPERTYGET, {}, &value)) && value.vt == VT_BSTR)
        error.id = utf8FromBstr(value.bstrVal);
    VariantClear(&value);
    if (SUCCEEDED(lateCall(object, "getErrorParameters", DISPATCH_METHOD, {}, &value)) &&
        value.vt == (VT_ARRAY | VT_BSTR)) {
        SAFEARRAY* array = value.parray;
        std::int32_t lower = 0;
        std::int32_t upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        for (std::int32_t at = lower; at <= upper; ++at) {
            BSTR item = nullptr;
            SafeArrayGetElement(array, &at, &item);
            error.parameters.push_back(utf8FromBstr(item));
            SysFreeString(item);
        }
    }
    VariantClear(&value);
    object->Release();
    return error;
}

// A session called through one binding. The answers are the members'
// HRESULTs in both: a late-bound failure's DISP_E_EXCEPTION is replaced by
// the code of its exception information.
class Session {
public:
    Session(IVxSession* object, Binding binding) : object_(object), binding_(binding) {}
    ~Session() { release(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    IVxSession* object() const { return object_; }
    // Gives up the test's reference.
    void release()
    {
        if (object_ != nullptr) object_->Release();
        object_ = nullptr;
    }

    // A text property or a method that answers a text.
    HRESULT get(const std::string& name, std::string& text)
    {
        const Member& m = member(name);
        if (binding_ == Binding::early) {
            BSTR value = nullptr;
            const HRESULT hr = (object_->*m.get)(&value);
            if (SUCCEEDED(hr)) text = utf8FromBstr(value);
            SysFreeString(value);
            return hr;
        }
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr = late(name, m.property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD, {}, &result);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(result.vt, VT_BSTR) << name;
            if (result.vt == VT_BSTR) text = utf8FromBstr(result.bstrVal);
        }
        VariantClear(&result);
        return hr;
    }
    std::string get(const std::string& name)
    {
        std::string text;
        EXPECT_EQ(get(name, text), S_OK) << name;
        return text;
    }

    // A text property's put or a method with one text argument.
    HRESULT put(const std::string& name, const std::string& text)
    {
        const Member& m = member(name);
        BSTR value = bstrFromUtf8(text);
        HRESULT hr = S_OK;
        if (binding_ == Binding::early) {
            hr = (object_->*m.put)(value);
            SysFreeString(value);
        } else {
            VARIANT argument;
            VariantInit(&argument);
            argument.vt = VT_BSTR;
            argument.bstrVal = value;
            hr = late(name, m.property ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD, {&argument, 1}, nullptr);
            VariantClear(&argument);
        }
        return hr;
    }

    HRESULT id(std::int32_t& value)
    {
        if (binding_ == Binding::early) return object_->get_Id(&value);
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr = late("Id", DISPATCH_PROPERTYGET, {}, &result);
        if (SUCCEEDED(hr) && result.vt == VT_I4) value = result.lVal;
        VariantClear(&result);
        return hr;
    }

    HRESULT connect()
    {
        if (binding_ == Binding::early) return object_->connectToDatabase();
        return late("connectToDatabase", DISPATCH_METHOD, {}, nullptr);
    }

    // Any member by name, late-bound whatever the binding.
    HRESULT callByName(const std::string& name, std::uint16_t flags, std::span<const VARIANT> arguments,
                       VARIANT* result)
    {
        return late(name, flags, arguments, result);
    }

private:
    struct Member {
        const char* name;
        bool property;
        HRESULT (IVxSession::*get)(BSTR*);
        HRESULT (IVxSession::*put)(BSTR);
    };

    static const Member& member(const std::string& name)
    {
        static const Member members[] = {
            {"ObjectType", true, &IVxSession::get_ObjectType, nullptr},
            {"CompanyId", true, &IVxSession::get_CompanyId, &IVxSession::put_CompanyId},
            {"SubsidiaryId", true, &IVxSession::get_SubsidiaryId, &IVxSession::put_SubsidiaryId},
            {"DataSource", true, &IVxSession::get_DataSource, &IVxSession::put_DataSource},
            {"DatabaseTableOwner", true, &IVxSession::get_DatabaseTableOwner, &IVxSession::put_DatabaseTableOwner},
            {"DatabaseLogin", true, &IVxSession::get_DatabaseLogin, &IVxSession::put_DatabaseLogin},
            {"DatabasePassword", true, &IVxSession::get_DatabasePassword, &IVxSession::put_DatabasePassword},
            {"DatabaseConnectionString", true, &IVxSession::get_DatabaseConnectionString,
             &IVxSession::put_DatabaseConnectionString},
            {"getStandardDomains", false, &IVxSession::getStandardDomains, nullptr},
            {"getStandardDefinitions", false, &IVxSession::getStandardDefinitions, nullptr},
            {"addDictionary", false, nullptr, &IVxSession::addDictionary},
            {"openDataFile", false, nullptr, &IVxSession::openDataFile},
        };
        for (const Member& m : members)
            if (name == m.name) return m;
        throw std::logic_error("no member " + name);
    }

    HRESULT late(const std::string& name, std::uint16_t flags, std::span<const VARIANT> arguments, VARIANT* result)
    {
        return lateCall(object_, name, flags, arguments, result);
    }

    IVxSession* object_;
    Binding binding_;
};

}  // namespace sessiontest
