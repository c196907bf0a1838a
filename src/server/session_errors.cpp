// VxSession: the error objects of the statuses a call left, messages of any
// id, and the session's language list.
#include <array>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "objects/session.h"
#include "server/error_object.h"
#include "server/frame.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxSessionMember;

// What a status resolves into.
struct Resolved {
    std::string key;
    std::int32_t severity = 0;
    std::string title;
    std::string text;
    std::string helpId;
    std::uint32_t code = 0;

    // The caller stores the new object in the client's pointer without another AddRef, so the
    // client owns it.
    IDispatch* errorObject(std::vector<std::string> parameters) const
    {
        return new VxErrorObject(key, severity, title, text, helpId, code, std::move(parameters));
    }
};

// The texts of a language list put: a text, or a one-dimensional array of
// texts or of VARIANTs that all hold texts, none longer than maxLength.
// False for any other shape.
bool languageIds(const VARIANT& value, std::uint32_t maxLength, std::vector<std::string>& ids)
{
    const auto take = [&](BSTR text) {
        // The length is counted in UTF-16 units before the conversion, so a text of non-ASCII
        // characters is not refused for its longer UTF-8 form.
        if (SysStringLen(text) > maxLength) return false;
        ids.push_back(utf8FromBstr(text));
        return true;
    };
    if (value.vt == VT_BSTR) return take(value.bstrVal);
    // A variant that is itself a reference fails here, so the caller has to follow references
    // first.
    if (value.vt != (VT_ARRAY | VT_BSTR) && value.vt != (VT_ARRAY | VT_VARIANT)) return false;
    SAFEARRAY* array = value.parray;
    std::int32_t lower = 0;
    std::int32_t upper = -1;
    if (array == nullptr || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return false;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) return false;
    bool good = true;
    // Counts offsets from the lower bound: bounds 1 to 3 are read as 0 to 2. An empty array has
    // its upper bound one below the lower, so the loop is skipped and the list is accepted as
    // empty.
    for (std::int32_t i = 0; good && i <= upper - lower; ++i) {
        if (value.vt == (VT_ARRAY | VT_BSTR)) {
            good = take(static_cast<BSTR*>(data)[i]);
        } else {
            const VARIANT& element = static_cast<VARIANT*>(data)[i];
            // One element that is no text, or is too long, refuses the whole list. The loop ends
            // through good and not through a return, so the array is unlocked below.
            good = element.vt == VT_BSTR && take(element.bstrVal);
        }
    }
    SafeArrayUnaccessData(array);
    // After a refusal ids may hold the texts taken before the bad one, so the caller must not use
    // it.
    return good;
}

}  // namespace

HRESULT VxSession::getErrorObject(std::int32_t errorSetId, IDispatch** obj, std::int32_t* setId)
{
    return vxSessionFrame(this, Member::getErrorObject, [&]() -> HRESULT {
        if (obj == nullptr) return reportStatus(VxMsgBadObject, "2");
        if (setId == nullptr) return reportStatus(VxMsgBadObject, "3");
        *obj = nullptr;
        *setId = 0;
        if (core_) {
            // Set 1 is the call before this one, whose number wraps as
            // the call numbers do.
            auto set = static_cast<std::uint32_t>(errorSetId);
            // With current call number 57, set 1 means set 56. The id is handled unsigned, so sets
            // above 0x7FFFFFFF come in, and go out through setId, as negative numbers.
            if (set == 1) {
                const std::uint32_t call = core_->statusQueue().getCallNumber();
                set = call == NBaStatusQ::firstCallNumber ? 0xFFFFFFFFu : call - 1;
            }
            Resolved status;
            std::vector<std::string> parameters;
            const std::uint32_t taken = core_->takeStatus(set, status.key, status.severity, status.title,
                                                          status.text, status.helpId, status.code, parameters);
            // No status taken is no failure: the object stays null, setId stays 0 and the member
            // returns S_OK.
            if (taken != 0) *obj = status.errorObject(std::move(parameters));
            *setId = static_cast<std::int32_t>(taken);
        } else if (!connectError_.empty()) {
            // The failed connect's text, handed out once.
            *obj = new VxErrorObject("VxMsgCannotConnect", VxFatal, "connection error", connectError_, "HLP_10031",
                                     VxMsgCannotConnect, {});
            // Cleared after the object is made, so a construction that raises does not lose the
            // text. The next call then finds neither a core nor a text and answers 0.
            connectError_.clear();
            *setId = 1;
        }
        return S_OK;
    });
}

HRESULT VxSession::getMessage(BSTR prefix, std::int32_t msgId, std::int32_t perfIndicator, VARIANT arg1,
                              VARIANT arg2, VARIANT arg3, VARIANT arg4, VARIANT arg5, IDispatch** obj)
{
    return vxSessionFrame(this, Member::getMessage, [&]() -> HRESULT {
        if (obj != nullptr) *obj = nullptr;
        const std::array<const VARIANT*, 5> arguments{&arg1, &arg2, &arg3, &arg4, &arg5};
        std::array<std::string, 5> texts;
        std::vector<std::string> given;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const VARIANT& argument = *arguments[i];
            // An omitted argument leaves a gap in texts but none in given. For "a", omitted, "c",
            // texts starts "a", "", "c" while given is "a", "c": the message needs the positions,
            // the error object lists what was passed.
            if (argument.vt == VT_ERROR) continue;
            // Arguments 4 to 8 of the member.
            if (argument.vt != VT_BSTR) return reportStatus(VxMsgBadObject, std::to_string(i + 4));
            texts[i] = utf8FromBstr(argument.bstrVal);
            given.push_back(texts[i]);
        }
        // Asks the current core and not core_, so the member does not depend on this object's own
        // connection.
        NBaSession* core = currentCore();
        if (core == nullptr) return reportStatus(VxMsgGetObjectFailed);
        // Only the exact bit pattern 0x80000000, which is -2147483648 as the client's number, asks
        // for an error; every other value, 0 included, gives a warning.
        const std::int32_t severity = static_cast<std::uint32_t>(perfIndicator) == 0x80000000u ? VxError : VxWarning;
        Resolved message;
        // The answer 0 means that no message was made, and the fields of message are not used
        // then.
        if (core->getMessage(utf8FromBstr(prefix), severity, msgId, texts, message.key, message.severity,
                             message.title, message.text, message.helpId, message.code) == 0)
            return reportStatus(VxMsgGetObjectFailed);
        // The object is optional: without a place for it none is made.
        if (obj != nullptr) *obj = message.errorObject(std::move(given));
        return S_OK;
    });
}

HRESULT VxSession::get_languageArray(VARIANT* value)
{
    return vxSessionFrame(this, Member::get_languageArray, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("GetLanguageArray"); FAILED(hr)) return hr;
        // Comes after the session check, so without a session the client's variant is left
        // untouched.
        VariantInit(value);
        const std::vector<std::string>& ids = core_->getLanguageIds();
        // Without ids the variant stays VT_EMPTY, which put_languageArray accepts, so a value that
        // was read can be put back.
        if (!ids.empty()) VxTextArray(*value, ids);
        return S_OK;
    });
}

HRESULT VxSession::put_languageArray(VARIANT value)
{
    return vxSessionFrame(this, Member::put_languageArray, [&]() -> HRESULT {
        // A client may pass the list by reference, while languageIds compares plain types only.
        const VARIANT* given = followVariantReferences(&value);
        if (const HRESULT hr = requireCore("SetLanguageArray"); FAILED(hr)) return hr;
        std::vector<std::string> ids;
        if (given == nullptr) return reportStatus(VxMsgBadObject, "1");
        // VT_EMPTY and VT_NULL leave ids empty, and the empty list goes to the core like any
        // other.
        if (given->vt != VT_EMPTY && given->vt != VT_NULL) {
            const SPtr<NBwAttrInfo> language =
                core_->getPool().getClassDescriptor("NFwMltf")->getAttrInfoByName("lang_id");
            // The limit is the length of the attribute in the dictionary and no constant here, so
            // a change of the definition is followed.
            const auto maxLength = static_cast<std::uint32_t>(language->getLength());
            // A refused list leaves the ids as they were.
            if (!languageIds(*given, maxLength, ids)) return reportStatus(VxMsgBadObject, "1");
        }
        // Reached only when every id was accepted, so the core gets the whole list at once and
        // never a part of it.
        core_->setLanguages(ids);
        return S_OK;
    });
}

}  // namespace qyx::server
