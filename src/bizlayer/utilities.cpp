/*
 * Text and collection helpers that turn the layer's loosely typed values and failing calls into
 * plain C++ results. The variant helpers look behind references before they decide on a type. The
 * two collection helpers each expect one particular error and turn it into a normal outcome, while
 * other failures are raised to the caller.
 */
#include "bizlayer/utilities.h"

#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

std::string variantToString(const VARIANT& value)
{
    // The reference is followed first, so that a Null passed by reference is recognised too. Null
    // must be caught before textOf, which would raise 94 for it.
    const VARIANT behind = valueBehind(value);
    if (behind.vt == VT_NULL || isMissingArgument(behind)) return {};
    return textOf(behind);
}

namespace {

// Without a key the collection gets a missing argument, not an empty text, which would be a key of
// its own.
HRESULT addWithKey(Collection& collection, const VARIANT& item, const std::optional<std::string>& key)
{
    VariantValue keyValue = key ? VariantValue::text(*key) : VariantValue::missing();
    return collection.Add(item, keyValue.get());
}

}  // namespace

void addToCollection(Collection& collection, const VARIANT& item, const std::optional<std::string>& key)
{
    HRESULT hr = addWithKey(collection, item, key);
    // The add is tried first and the old item is removed only once the key has proved to be taken,
    // so another failure leaves the old item in place. If the second add fails, the old item is
    // already gone.
    if (key && errorNumberOf(hr) == errDuplicateKey) {
        VariantValue index = VariantValue::text(*key);
        raiseOnFailure(collection.Remove(index.get()));
        hr = addWithKey(collection, item, key);
    }
    raiseOnFailure(hr);
}

std::int16_t splitString(std::vector<std::string>& parts, std::int16_t maxCount, std::string_view text,
                         const VARIANT& separator)
{
    const VARIANT behind = valueBehind(separator);
    const std::string cut = behind.vt == VT_EMPTY ? std::string(" ") : textOf(behind);
    parts.clear();
    std::size_t at = 0;
    // With separator ";" and maxCount 2, "a;b;c" gives "a" and "b", and "c" is dropped. With
    // maxCount 5, "a;" gives "a" and an empty last piece. A maxCount of 0 or less gives no pieces.
    while (static_cast<std::int32_t>(parts.size()) < maxCount) {
        const std::size_t found = text.find(cut, at);
        if (found == std::string_view::npos) {
            parts.emplace_back(text.substr(at));
            break;
        }
        parts.emplace_back(text.substr(at, found - at));
        at = found + cut.size();
    }
    return static_cast<std::int16_t>(parts.size());
}

std::string replaceFirst(std::string_view text, std::string_view find, std::string_view replacement)
{
    std::string out(text);
    const std::size_t at = out.find(find);
    if (at != std::string::npos) out.replace(at, find.size(), replacement);
    return out;
}

VariantValue getItem(Collection& collection, std::string_view key)
{
    VariantValue index = VariantValue::text(key);
    VariantValue item;
    const HRESULT hr = collection.Item(index.get(), item.out());
    // An unknown key becomes Nothing here, so a caller cannot tell it from a key whose item is
    // itself Nothing.
    if (errorNumberOf(hr) == errInvalidCall) {
        ApplicationServices* app = layerState().theBmApp;
        if (app != nullptr && app->haveToTrace())
            layerTrace(1, 2, "global::getItem: collection item not available (" + std::string(key) + ")");
        return VariantValue::object(nullptr);
    }
    raiseOnFailure(hr);
    return item;
}

}  // namespace qyx::bizlayer
