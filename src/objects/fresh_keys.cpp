// A fresh next free key for a new object whose key another session stored
// first, taken by the confirm's repetition inside its new transaction, and
// the objects of the confirm list that hold that key through a reference
// brought along.
//
// A reference links attributes of one class to attributes of another; it
// holds the other object's key when every attribute it points at (in the
// one direction or the other) is a key attribute there. The objects whose
// key changes are found in rounds: first the object itself, then those that
// hold its key in their own key, and so on; each round looks every entry
// of the list up once, by the values it holds, in a table of the old keys.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/ref_desc.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/confirm_support.h"
#include "objects/masters.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "odbc/object_link.h"

namespace {

using namespace confirmsupport;

// Attributes of the holding class that carry the key attributes of the
// keyed class, pair by pair.
struct KeyLink {
    std::string holder;  // class names as the reference gives them
    std::string keyed;
    std::vector<std::int32_t> holderAttrs;
    std::vector<std::int32_t> keyedAttrs;
};

// The data of an object for the next-key statement, outside the object.
class DataOnly : public NDbObject {
public:
    DataOnly(const SPtr<NBwClDesc>& desc_, const SPtr<NBwClassData>& data_) : desc(desc_), data(data_) {}
    NBwClassData& getDbClassData() override { return *data; }
    SPtr<NBwClDesc> getDbClassDesc() override { return desc; }
    void makeDbKey(SPtr<NBwKey>& out) override { data->makeKey(out); }

private:
    SPtr<NBwClDesc> desc;
    SPtr<NBwClassData> data;
};

// The names of the class and of the classes it derives from.
std::vector<std::string> classChain(const NBwClDesc& desc)
{
    std::vector<std::string> names;
    for (const NBwClDesc* at = &desc; at != nullptr; at = at->getParent().get()) names.push_back(at->getName());
    return names;
}

bool isKeyOf(NBwClDesc& desc, const std::vector<std::int32_t>& indexes)
{
    for (const std::int32_t index : indexes) {
        if (index < 0 || index >= desc.getKeyCount()) return false;
    }
    return !indexes.empty();
}

// The key links that the references of the class give, in both directions.
void addLinksOf(NBaSession& session, NBwClDesc& desc, std::vector<KeyLink>& links)
{
    for (std::int32_t r = 0; r < desc.getRefCount(); ++r) {
        const SPtr<NBwRefDesc> ref = desc.getRefDesc(r);
        if (!ref || ref->getPairCount() == 0 || ref->getTargetName().empty()) continue;
        const SPtr<NBwClDesc> target = session.getClassPool().getClassDescriptor(ref->getTargetName());
        if (!target) continue;
        std::vector<std::int32_t> own;
        std::vector<std::int32_t> other;
        for (std::int32_t p = 0; p < ref->getPairCount(); ++p) {
            own.push_back(desc.getAttrIndex(ref->getRefSrcAttrName(p), 0));
            other.push_back(target->getAttrIndex(ref->getRefDstAttrName(p), 0));
        }
        if (isKeyOf(*target, other)) links.push_back({desc.getName(), target->getName(), own, other});
        if (isKeyOf(desc, own)) links.push_back({target->getName(), desc.getName(), other, own});
    }
}

std::string textAt(NBwClassData& data, std::int32_t index, bool& null)
{
    const SPtr<NBwData> value = data.getValue(index);
    null = !value || value->isNull();
    return null ? std::string() : data.getText(index);
}

// The values at the indexes joined, "" when one of them is null.
std::string joined(NBwClassData& data, const std::vector<std::int32_t>& indexes)
{
    std::string text;
    for (const std::int32_t index : indexes) {
        bool null = false;
        const std::string part = textAt(data, index, null);
        if (null) return std::string();
        text += part;
        text += '\x01';
    }
    return text;
}

// One object that changes: the attribute values it takes.
struct Change {
    SPtr<NBwClass> object;
    std::map<std::int32_t, std::string> values;  // attribute index -> new text
    bool keyChanges = false;
};

bool mayChangeKey(NBaSession& session, NBwClass& object)
{
    const SPtr<NBwClDesc>& desc = object.getClassDesc();
    return object.isInserted() != 0 && object.isPersistent() == 0 && object.isInContainer() == 0 &&
           object.getDependentObjects().empty() && !desc->getHasMltf() && desc->getViewMainDesc() == nullptr &&
           (session.loggingOn == 0 || !desc->getLoggingDesc());
}

}  // namespace

bool takeFreshNextKey(NBaSession& session, NBwConfirmList& list, NBwClass& object)
{
    const SPtr<NBwClDesc>& desc = object.getClassDesc();
    const std::string oldKey = object.getKeyString();
    if (!object.hasNextFreeKey() || desc->getKeyCount() == 0 || !mayChangeKey(session, object)) return false;
    NDbClass& connection = connectionOf(session);

    // The fresh key, read inside the transaction, into a copy.
    const std::int32_t last = desc->getKeyCount() - 1;
    const SPtr<NBwClassData> fresh(new NBwClassData(*object.getClassData(), false));
    DataOnly freshObject(desc, fresh);
    if (connection.getNextKey(freshObject) != 1) {
        NBwClass::classifyDbError(connection);
        return false;
    }
    bool null = false;
    const std::string freshValue = textAt(*fresh, last, null);
    if (null) return false;

    // The entries that may follow, and the key links of their classes.
    std::vector<SPtr<NBwClass>> entries;
    std::vector<KeyLink> links;
    std::set<const NBwClDesc*> described;
    for (std::int32_t i = 0; i < list.getSize(); ++i) {
        NBwConfirm& entry = list.getAt(i);
        if (entry.action != NBwConfirm::actionInsert && entry.action != NBwConfirm::actionUpdate) continue;
        entries.push_back(entry.object);
        NBwClDesc* entryDesc = entry.object->getClassDesc().get();
        if (described.insert(entryDesc).second) addLinksOf(session, *entryDesc, links);
    }

    // Rounds: the objects whose key changed in the last round, then those
    // that hold one of those keys.
    std::map<NBwClass*, Change> changes;
    changes[&object] = Change{SPtr<NBwClass>(&object), {{last, freshValue}}, true};
    std::vector<NBwClass*> round{&object};
    while (!round.empty()) {
        // The old key values of the round's objects, per link.
        std::vector<std::unordered_map<std::string, NBwClass*>> keyed(links.size());
        for (NBwClass* changed : round) {
            const std::vector<std::string> chain = classChain(*changed->getClassDesc());
            for (std::size_t l = 0; l < links.size(); ++l) {
                if (std::find(chain.begin(), chain.end(), links[l].keyed) == chain.end()) continue;
                const std::string text = joined(*changed->getClassData(), links[l].keyedAttrs);
                if (!text.empty()) keyed[l][text] = changed;
            }
        }
        std::vector<NBwClass*> next;
        for (const SPtr<NBwClass>& entry : entries) {
            const std::vector<std::string> chain = classChain(*entry->getClassDesc());
            for (std::size_t l = 0; l < links.size(); ++l) {
                if (keyed[l].empty() || std::find(chain.begin(), chain.end(), links[l].holder) == chain.end())
                    continue;
                const auto found = keyed[l].find(joined(*entry->getClassData(), links[l].holderAttrs));
                if (found == keyed[l].end() || found->second == entry.get()) continue;
                const Change& source = changes.at(found->second);
                for (std::size_t p = 0; p < links[l].keyedAttrs.size(); ++p) {
                    const auto value = source.values.find(links[l].keyedAttrs[p]);
                    if (value == source.values.end()) continue;
                    Change& change = changes[entry.get()];
                    change.object = entry;
                    change.values[links[l].holderAttrs[p]] = value->second;
                    if (links[l].holderAttrs[p] < entry->getClassDesc()->getKeyCount() && !change.keyChanges) {
                        if (!mayChangeKey(session, *entry)) return false;
                        change.keyChanges = true;
                        next.push_back(entry.get());
                    }
                }
            }
        }
        round = std::move(next);
    }

    // Every new value is tried on a copy first: it must pass the attribute's
    // validation, and no other pooled object may hold a new key.
    NBwOPool& pool = session.getObjectPool();
    for (auto& [target, change] : changes) {
        const SPtr<NBwClassData> copy(new NBwClassData(*target->getClassData(), false));
        for (const auto& [index, text] : change.values) {
            if (copy->setValidated(index, text) != 0) return false;
        }
        if (!change.keyChanges) continue;
        SPtr<NBwClass> pooled;
        const std::int32_t answer = pool.hasObject(target->getClassDesc(), pooled, NBwOPool::poolKey(*copy));
        if (answer != 1 && pooled.get() != target) return false;
    }

    for (auto& [target, change] : changes) {
        if (change.keyChanges) pool.remove(*target);
    }
    for (auto& [target, change] : changes) {
        for (const auto& [index, text] : change.values) target->getClassData()->setValidated(index, text);
        if (!change.keyChanges) continue;
        // The object's key follows its data; it is pooled under it again.
        target->setData(target->getClassData());
        pool.enter(change.object);
        QYX_TRACE(2, "NBwClass::confirm(): Key changed for " << target->getClassDesc()->getName() << ": "
                                                             << target->getKeyString());
    }
    object.noteNextFreeKey();
    QYX_TRACE(2, "NBwClass::confirm(): Next free key " << oldKey << " of " << desc->getName()
                                                       << " was taken, the fresh one is " << object.getKeyString());
    return true;
}
