// The text and collection routines the classes of the layer share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

// A text as it is; Null and a missing argument (and Empty) the empty text;
// any other value its text form (raising the conversion's error).
std::string variantToString(const VARIANT& value);

// Adds the item at the end; under a key already in use, the item there is
// removed first, so the new one comes last. Other errors are raised.
void addToCollection(Collection& collection, const VARIANT& item, const std::optional<std::string>& key = {});

// Cuts the text at each separator (Empty: a blank) into at most maxCount
// pieces, dropping what follows the last one; parts holds exactly the
// pieces taken; the result is their number.
std::int16_t splitString(std::vector<std::string>& parts, std::int16_t maxCount, std::string_view text,
                         const VARIANT& separator);

// The first occurrence of `find` replaced; an empty `find` puts the
// replacement in front.
std::string replaceFirst(std::string_view text, std::string_view find, std::string_view replacement);

// The item under the key, or Nothing when the collection has none (traced
// at type 2 while the application object traces); other errors raised.
VariantValue getItem(Collection& collection, std::string_view key);

}  // namespace qyx::bizlayer
