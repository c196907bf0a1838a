// classmover.dat: the base class's member list as Visual Basic source, one
// declaration a line, made from the BmBase interface of the business layer's
// type library and written with the tool's substitution of letters and
// digits (the script's vbParseForCryptedBmBase undoes it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "automation/typelib_text.h"

namespace qyx::classmover {

// The interface as Visual Basic source, lines ending with CR LF: methods as
// Public Function (with a retval) or Public Sub, by-value arguments with
// ByVal, optional ones with Optional; properties named my* and the* as
// public variables with their help as comment; other properties as property
// procedures; help strings as VB_Description attribute lines. A member whose
// help is "Non-Virtual" carries that comment instead.
std::string baseClassSource(const automation::TypeDescription& base);

// The substitution of the data file, and its inverse.
std::string encodeDataText(std::string_view plain);
std::string decodeDataText(std::string_view encoded);

struct DataFile {
    std::string text;
    // Set when the library holds no interface BmBase: the text is empty.
    bool baseMissing = false;
};
// The data file for a type-library text; nothing when the text is no type
// library.
std::optional<DataFile> makeDataFile(std::string_view typeLibraryText);

}  // namespace qyx::classmover
