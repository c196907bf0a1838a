// ErrorStack and ErrorInfo: the application's errors, oldest first. An entry
// holds its number and, for errors that the object server reported or that
// the message table knows, the server's error object, from which its name,
// title, text, help id, severity and parameters come.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

// One entry of the stack. It offers the automation members, which answer through out parameters
// and an HRESULT, and beside them plain C++ methods that take and return std::string and bool, so
// code inside the layer needs no BSTR or VARIANT_BOOL conversions.
class ErrorInfoClass final : public DualObject<ErrorInfoClass, ErrorInfo> {
public:
    HRESULT init(std::int32_t* Number, IDispatch* anErrorObject) override;
    HRESULT change(VARIANT_BOOL* Cause, std::int32_t* Severity, BSTR* Source, BSTR* Usercontext) override;
    HRESULT get_ErrorId(BSTR* value) override;
    HRESULT get_title(BSTR* value) override;
    HRESULT get_Text(BSTR* value) override;
    HRESULT get_helpid(BSTR* value) override;
    HRESULT get_theBmObject(IDispatch** value) override;
    HRESULT putref_theBmObject(IDispatch* value) override;
    HRESULT get_isSeverityUndefined(VARIANT_BOOL* value) override;
    HRESULT get_Severity(std::int32_t* value) override;
    HRESULT get_parameter(VARIANT* value) override;
    HRESULT get_Number(std::int32_t* value) override;
    HRESULT get_Cause(VARIANT_BOOL* value) override;
    HRESULT get_Source(BSTR* value) override;
    HRESULT get_Usercontext(BSTR* value) override;

    void initialise(std::int32_t number, IDispatch* errorObject);
    void changeTo(bool cause, std::int32_t severity, const std::string& source, const std::string& userContext);
    // Not const, unlike errorId and text, so it cannot be asked of a const entry.
    std::int32_t severity();
    std::string errorId() const;
    std::string text() const;
    std::int32_t number() const noexcept { return number_; }
    // Replaces the held object with a counted reference of the entry's own; the caller keeps its
    // reference.
    void setBusinessObject(IDispatch* object) { bmObject_ = ObjectRef<IDispatch>::share(object); }

private:
    // A text property of the error object; empty without one.
    std::string objectText(const char* property) const;

    std::int32_t number_ = 0;
    // May be empty, as an entry can consist of a number alone; objectText then answers with an
    // empty string.
    ObjectRef<IDispatch> errorObject_;
    bool cause_ = false;
    std::int32_t severity_ = 0;
    std::string source_;
    std::string userContext_;
    ObjectRef<IDispatch> bmObject_;
};

class ErrorStackClass final : public DualObject<ErrorStackClass, ErrorStack> {
public:
    HRESULT addError(BSTR* Prefix, std::int32_t* ErrNumber, VARIANT arg1, VARIANT arg2, VARIANT arg3, VARIANT arg4,
                     VARIANT arg5, std::int32_t* result) override;
    HRESULT changeLastError(VARIANT_BOOL* Cause, std::int32_t* Severity, BSTR* Source, BSTR* Usercontext,
                            std::int32_t* result) override;
    HRESULT setError(IDispatch* ErrObject, VARIANT_BOOL* Cause, std::int32_t* Severity, BSTR* Source,
                     BSTR* Usercontext, std::int32_t* result) override;
    // Positions and the count cross the automation border as 16-bit integers, which reach 32767 at
    // most, while clearAt takes 32 bits.
    HRESULT getError(std::int16_t Ind, ErrorInfo** result) override;
    HRESULT clearError(std::int16_t index) override;
    HRESULT clearLastError() override;
    HRESULT clearAllErrors() override;
    HRESULT get_count(std::int16_t* value) override;
    HRESULT get_Fatal(VARIANT_BOOL* value) override;

    // The five message arguments, each a VARIANT (missing when left out).
    using Arguments = std::array<const VARIANT*, 5>;
    // The array holds bare pointers, so the five VARIANTs stay the caller's and must live until
    // the call returns.
    std::int32_t add(const std::string& prefix, std::int32_t number, const Arguments& arguments);
    std::int32_t set(IDispatch* errorObject, bool cause, std::int32_t severity, const std::string& source,
                     const std::string& userContext);
    std::int32_t changeLast(bool cause, std::int32_t severity, const std::string& source,
                            const std::string& userContext);
    void clearAt(std::int32_t index);

private:
    // Counted references: an entry that somebody else still holds lives on after the stack has let
    // go of it.
    std::vector<ObjectRef<ErrorInfoClass>> entries_;
    // Stored apart from the entries, so code that adds, changes or removes an entry has to keep
    // the two in step.
    std::int32_t fatalCount_ = 0;
};

// Returns the interface, not the class, so its callers see the automation members but not add,
// set, changeLast or clearAt.
ObjectRef<ErrorStack> newErrorStack();

}  // namespace qyx::bizlayer
