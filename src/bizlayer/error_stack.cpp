/*
 * Collects errors as a list of entries, each holding a number and, where there is one, an error
 * object that is asked for texts and severity on demand. New entries come in two ways: add has the
 * application make the message object from a number, and set takes a finished error object.
 * changeLast then refines the newest entry. Severity 4 marks an error as fatal; set, changeLast
 * and clearAt adjust a running count of it, from which get_Fatal answers without calling any error
 * object.
 */
#include "bizlayer/error_stack.h"

#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

namespace {

// The text parameters arrive by reference; a null pointer reads as an empty text.
std::string textAt(BSTR* text) { return text == nullptr ? std::string() : utf8FromBstr(*text); }

}  // namespace

// ---- ErrorInfo ----

void ErrorInfoClass::initialise(std::int32_t number, IDispatch* errorObject)
{
    number_ = number;
    errorObject_ = ObjectRef<IDispatch>::share(errorObject);
    cause_ = false;
    // Zero stands for undefined, so the next call of severity() asks the new error object.
    severity_ = 0;
    source_.clear();
    userContext_.clear();
}

void ErrorInfoClass::changeTo(bool cause, std::int32_t severity, const std::string& source,
                              const std::string& userContext)
{
    cause_ = cause;
    severity_ = severity;
    source_ = source;
    userContext_ = userContext;
}

std::string ErrorInfoClass::objectText(const char* property) const
{
    // An entry made from a bare number has no object, and its id, title and help id are then empty
    // texts.
    if (!errorObject_) return {};
    return textOf(callApplication(errorObject_.get(), property, {}, DISPATCH_PROPERTYGET).get());
}

std::string ErrorInfoClass::errorId() const { return objectText("ErrorId"); }

// Prefers the error object's own text and builds one from the number if that is empty or there is
// no object. Number 13 gives "Error: 13 : " followed by the standard text, while 12345 gives only
// "Error: 12345".
std::string ErrorInfoClass::text() const
{
    if (errorObject_) {
        std::string text = objectText("errorText");
        if (!text.empty()) return text;
    }
    std::string text = "Error: " + std::to_string(number_);
    if (number_ < 10000) text += " : " + standardErrorText(number_);
    return text;
}

// A severity set explicitly wins over the object's. Otherwise the object is asked and a nonzero
// answer is kept, after which get_isSeverityUndefined answers False. If the value is still 0, the
// result is 2, but that default is not stored.
std::int32_t ErrorInfoClass::severity()
{
    if (severity_ == 0 && errorObject_)
        severity_ = longOf(callApplication(errorObject_.get(), "errorSeverity", {}, DISPATCH_PROPERTYGET).get());
    return severity_ == 0 ? 2 : severity_;
}

HRESULT ErrorInfoClass::init(std::int32_t* Number, IDispatch* anErrorObject)
{
    return runMember(ErrorInfoMember::init, [&] { initialise(Number == nullptr ? 0 : *Number, anErrorObject); });
}

HRESULT ErrorInfoClass::change(VARIANT_BOOL* Cause, std::int32_t* Severity, BSTR* Source, BSTR* Usercontext)
{
    // Omitted pointers have defaults: a null Cause counts as False, a null Severity as 0, which is
    // undefined, and null texts as empty.
    return runMember(ErrorInfoMember::change, [&] {
        changeTo(Cause != nullptr && *Cause != VARIANT_FALSE, Severity == nullptr ? 0 : *Severity, textAt(Source),
                 textAt(Usercontext));
    });
}

HRESULT ErrorInfoClass::get_ErrorId(BSTR* value)
{
    return runMember(ErrorInfoMember::get_ErrorId, [&] { *value = newText(errorId()); });
}

HRESULT ErrorInfoClass::get_title(BSTR* value)
{
    return runMember(ErrorInfoMember::get_title, [&] { *value = newText(objectText("errorTitle")); });
}

HRESULT ErrorInfoClass::get_Text(BSTR* value)
{
    return runMember(ErrorInfoMember::get_Text, [&] { *value = newText(text()); });
}

HRESULT ErrorInfoClass::get_helpid(BSTR* value)
{
    return runMember(ErrorInfoMember::get_helpid, [&] { *value = newText(objectText("errorHelpId")); });
}

HRESULT ErrorInfoClass::get_theBmObject(IDispatch** value)
{
    *value = ObjectRef<IDispatch>(bmObject_).detach();
    return S_OK;
}

HRESULT ErrorInfoClass::putref_theBmObject(IDispatch* value)
{
    setBusinessObject(value);
    return S_OK;
}

// Looks at the stored value only and does not ask the error object, unlike get_Severity.
HRESULT ErrorInfoClass::get_isSeverityUndefined(VARIANT_BOOL* value)
{
    *value = severity_ == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ErrorInfoClass::get_Severity(std::int32_t* value)
{
    return runMember(ErrorInfoMember::get_Severity, [&] { *value = severity(); });
}

HRESULT ErrorInfoClass::get_parameter(VARIANT* value)
{
    return runMember(ErrorInfoMember::get_parameter, [&] {
        // The result must be a valid empty VARIANT before the call, both for an entry without an
        // error object and for a call that fails.
        VariantInit(value);
        if (errorObject_) *value = callApplication(errorObject_.get(), "getErrorParameters", {}).release();
    });
}

HRESULT ErrorInfoClass::get_Number(std::int32_t* value)
{
    *value = number_;
    return S_OK;
}

HRESULT ErrorInfoClass::get_Cause(VARIANT_BOOL* value)
{
    *value = cause_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ErrorInfoClass::get_Source(BSTR* value)
{
    return runMember(ErrorInfoMember::get_Source, [&] { *value = newText(source_); });
}

HRESULT ErrorInfoClass::get_Usercontext(BSTR* value)
{
    return runMember(ErrorInfoMember::get_Usercontext, [&] { *value = newText(userContext_); });
}

// ---- ErrorStack ----

std::int32_t ErrorStackClass::add(const std::string& prefix, std::int32_t number, const Arguments& arguments)
{
    // Both are made whatever `asserting` says: every run-time error that
    // reaches the stack shows the dialog.
    bmAssert(number != 0, "ErrorStack::addError: Error number is zero");
    // Number 13 passes the check above but not this one; 0 meets neither. The limit matches
    // text(), which adds the standard text to numbers below 10000.
    bmAssert(number > 9999, "ErrorStack::addError: Got a VB error: " + std::to_string(number));
    try {
        const ObjectRef<IDispatch> message = applicationMessage(prefix, number, arguments);
        // An error without a first argument that has the same id as the newest entry is not
        // stacked twice; only the last entry is compared, so the same id further down does not
        // count. The argument list must hold at least one element, as it is read here unchecked.
        if (!entries_.empty() && isMissing(*arguments[0]) && message &&
            entries_.back()->errorId() == textOf(callApplication(message.get(), "ErrorId", {}, DISPATCH_PROPERTYGET).get()))
            return number;
        auto entry = ObjectRef<ErrorInfoClass>::adopt(new ErrorInfoClass());
        entry->initialise(number, message.get());
        entries_.push_back(std::move(entry));
    } catch (...) {
        // An entry without an error object, its text made from the number.
        auto entry = ObjectRef<ErrorInfoClass>::adopt(new ErrorInfoClass());
        entry->initialise(number, nullptr);
        entries_.push_back(std::move(entry));
    }
    return number;
}

std::int32_t ErrorStackClass::set(IDispatch* errorObject, bool cause, std::int32_t severity, const std::string& source,
                                  const std::string& userContext)
{
    std::int32_t number = 0;
    bool read = true;
    try {
        number = longOf(callApplication(errorObject, "getError", {}).get());
    } catch (...) {
        // The number stays 0, and the failed read is reported by the assertion below.
        read = false;
    }
    try {
        bmAssert(read, "ErrorStack::setError must get an VxErrorObject as argument");
        auto entry = ObjectRef<ErrorInfoClass>::adopt(new ErrorInfoClass());
        entry->initialise(number, errorObject);
        entry->changeTo(cause, severity, source, userContext);
        // The reference outlives the move on the next line, as the stack then owns the entry.
        ErrorInfoClass& added = *entry;
        entries_.push_back(std::move(entry));
        // Read after the entry is stored, because asking the object may fail: the entry then stays
        // on the stack, just not counted. With a given severity of 0, an object that answers 4
        // still makes the error fatal.
        if (added.severity() == 4) ++fatalCount_;
    } catch (...) {
        // Errors are ignored throughout.
    }
    return number;
}

std::int32_t ErrorStackClass::changeLast(bool cause, std::int32_t severity, const std::string& source,
                                         const std::string& userContext)
{
    if (entries_.empty()) return 0;
    ErrorInfoClass& last = *entries_.back();
    try {
        // The old severity has to be read before changeTo overwrites it. Going from 2 to 4 raises
        // the count, from 4 to 2 lowers it, and from 4 to 4 leaves it alone.
        const std::int32_t old = last.severity();
        if (old != 4 && severity == 4) ++fatalCount_;
        if (old == 4 && severity != 4) --fatalCount_;
    } catch (...) {
        // Errors are ignored.
    }
    last.changeTo(cause, severity, source, userContext);
    return last.number();
}

// The index counts from 1, and one out of range is ignored. That also covers clearLastError on an
// empty stack, which passes 0.
void ErrorStackClass::clearAt(std::int32_t index)
{
    if (index < 1 || index > static_cast<std::int32_t>(entries_.size())) return;
    const auto at = entries_.begin() + (index - 1);
    try {
        if ((*at)->severity() == 4) --fatalCount_;
    } catch (...) {
        // The entry goes all the same.
    }
    entries_.erase(at);
}

HRESULT ErrorStackClass::addError(BSTR* Prefix, std::int32_t* ErrNumber, VARIANT arg1, VARIANT arg2, VARIANT arg3,
                                  VARIANT arg4, VARIANT arg5, std::int32_t* result)
{
    return runMember(ErrorStackMember::addError, [&] {
        *result = add(textAt(Prefix), ErrNumber == nullptr ? 0 : *ErrNumber, {&arg1, &arg2, &arg3, &arg4, &arg5});
    });
}

HRESULT ErrorStackClass::changeLastError(VARIANT_BOOL* Cause, std::int32_t* Severity, BSTR* Source,
                                         BSTR* Usercontext, std::int32_t* result)
{
    return runMember(ErrorStackMember::changeLastError, [&] {
        *result = changeLast(Cause != nullptr && *Cause != VARIANT_FALSE, Severity == nullptr ? 0 : *Severity,
                             textAt(Source), textAt(Usercontext));
    });
}

HRESULT ErrorStackClass::setError(IDispatch* ErrObject, VARIANT_BOOL* Cause, std::int32_t* Severity, BSTR* Source,
                                  BSTR* Usercontext, std::int32_t* result)
{
    return runMember(ErrorStackMember::setError, [&] {
        *result = set(ErrObject, Cause != nullptr && *Cause != VARIANT_FALSE, Severity == nullptr ? 0 : *Severity,
                      textAt(Source), textAt(Usercontext));
    });
}

// Ind counts from 0 here, whereas clearError counts from 1. Out of range, the result is null and
// the call still succeeds.
HRESULT ErrorStackClass::getError(std::int16_t Ind, ErrorInfo** result)
{
    *result = nullptr;
    if (Ind >= 0 && Ind < static_cast<std::int32_t>(entries_.size()))
        *result = ObjectRef<ErrorInfoClass>(entries_[static_cast<std::size_t>(Ind)]).detach();
    return S_OK;
}

HRESULT ErrorStackClass::clearError(std::int16_t index)
{
    return runMember(ErrorStackMember::clearError, [&] { clearAt(index); });
}

HRESULT ErrorStackClass::clearLastError()
{
    return runMember(ErrorStackMember::clearLastError, [&] { clearAt(static_cast<std::int32_t>(entries_.size())); });
}

HRESULT ErrorStackClass::clearAllErrors()
{
    // Goes through clearAt so that the fatal count follows each removal. Every pass drops one
    // entry even if its severity cannot be read, so the loop ends.
    return runMember(ErrorStackMember::clearAllErrors, [&] {
        while (!entries_.empty()) clearAt(static_cast<std::int32_t>(entries_.size()));
    });
}

HRESULT ErrorStackClass::get_count(std::int16_t* value)
{
    *value = static_cast<std::int16_t>(entries_.size());
    return S_OK;
}

HRESULT ErrorStackClass::get_Fatal(VARIANT_BOOL* value)
{
    *value = fatalCount_ > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

ObjectRef<ErrorStack> newErrorStack() { return ObjectRef<ErrorStack>::adopt(new ErrorStackClass()); }

}  // namespace qyx::bizlayer
