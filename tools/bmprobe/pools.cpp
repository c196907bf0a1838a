// The browser window's pools tab: the session's object pool by class, its
// container pool (with each container's objects when asked), and the
// confirm lists of the application's open transactions; a click on a node
// lists the object's attribute values (and before images) in List1.
//
// Every call on the session, its lists and objects is late-bound, and a
// step that fails is skipped without a word.
#include "bmprobe/browser.h"

namespace qyx::bmprobe {

using namespace qyx::forms;

namespace {

constexpr char classMark = '\x01';
// Serves as both key and text of the root node; poolNodeClick compares against it to ignore clicks
// on the root.
constexpr const char* poolRoot = "thePOOL";

// The class of an object or container id: its text before the first code 1;
// nothing for an id without one.
std::optional<std::string> classOfId(const std::string& id)
{
    // An id made of "Order", code 1 and "17" belongs to class "Order".
    const std::size_t mark = id.find(classMark);
    if (mark == std::string::npos) return std::nullopt;
    return id.substr(0, mark);
}

// A null target, a failed call and an answer that is no object all give an empty Ref. Callers can
// therefore chain calls and test only the last result.
Ref<IDispatch> objectAnswer(IDispatch* target, std::string_view member, std::initializer_list<VARIANT> arguments)
{
    Value made;
    if (!lateCall(target, member, arguments, &made)) return {};
    return Ref<IDispatch>::adopt(objectOf(made.get()));
}

// The object at a position of a container; the container's real index of
// it comes back in an argument that is not used.
Ref<IDispatch> objectAt(IDispatch* container, std::int32_t position)
{
    Value at = Value::number(position);
    Value realIndex;
    return objectAnswer(container, "getAt", {at.get(), byRef(realIndex.get())});
}

// Nothing means the count could not be read, which differs from 0: fetchPoolLists writes a 0 into
// its box but leaves the box alone for nothing.
std::optional<std::int32_t> countOf(IDispatch* target)
{
    Value n;
    if (!lateCall(target, "count", {}, &n)) return std::nullopt;
    return longOf(n.get());
}

// A null entry gives nothing, so the result of objectAt can be passed on untested.
std::optional<std::string> idOf(IDispatch* entry)
{
    Value id;
    if (!lateCall(entry, "Id", {}, &id)) return std::nullopt;
    return textOf(id.get());
}

// Adds a node; a key already in the tree (or an unknown parent) adds
// nothing. Selects it when its key is the remembered one.
TreeNode* addNode(TreeView& tree, const std::string& parentKey, const std::string& key, const std::string& text,
                  const std::string& remembered)
{
    // The tree reports a refused node by throwing; turning that into null lets the callers carry
    // on with the next entry.
    try {
        TreeNode& node = tree.add(parentKey, key, text);
        if (!remembered.empty() && key == remembered) tree.select(&node);
        return &node;
    } catch (const FormsError&) {
        return nullptr;
    }
}

}  // namespace

void VxDbgWindow::buildPoolEvents()
{
    for (int i = 0; i < 4; ++i) {
        get<OptionButton>("Option1", i).onClick = [this, i] {
            // The choice is stored before the refresh because refreshPools picks its list by it.
            poolChoice_ = i;
            refreshTree();
        };
    }
    // Only the flag changes here; addPoolNode reads it the next time the tree is filled.
    get<CheckBox>("Check2").onClick = [this] { includeContents_ = get<CheckBox>("Check2").value() == 1; };
    get<TreeView>("TreeView2").onNodeClick = [this](TreeNode& node) { poolNodeClick(node); };
}

// The three lists again, and the four count boxes of those that could be
// read; a box whose number cannot be read keeps its text.
void VxDbgWindow::fetchPoolLists()
{
    IDispatch* session = session_.get();
    objectPoolList_ = objectAnswer(session, "getObjectPoolList", {});
    containerPoolList_ = objectAnswer(session, "getContainerPoolList", {});
    Value master = Value::number(0);
    newObjectList_ = objectAnswer(session, "getNewObjectList", {master.get()});
    const Ref<IDispatch> transactions = objectAnswer(BrowserState::instance().app.get(), "myTransactionList", {});
    // The order fixes which box gets which count: the object pool goes to txt__count1, containers
    // to txt__count2, new objects to txt__count3 and transactions to txt__count4.
    IDispatch* counted[] = {objectPoolList_.get(), containerPoolList_.get(), newObjectList_.get(), transactions.get()};
    for (int i = 0; i < 4; ++i) {
        if (counted[i] == nullptr) continue;
        if (const auto n = countOf(counted[i])) get<TextBox>("txt__count" + std::to_string(i + 1)).setText(std::to_string(*n));
    }
}

// Reads the lists and goes back to the first choice, but does not fill the tree.
void VxDbgWindow::loadPools()
{
    fetchPoolLists();
    poolChoice_ = 0;
}

// Returns the class name, which is also the key of the class node, so callers can use it as the
// parent of the object's node. The node is added only the first time a class is met in the current
// tree; later ids of that class just get the name back. An id without a class adds nothing and
// returns "".
std::string VxDbgWindow::addClassNode(const std::string& parentKey, const std::string& id, const std::string& remembered)
{
    const auto className = classOfId(id);
    if (!className) return {};
    if (classNodes_.insert(*className).second) {
        auto& tree = get<TreeView>("TreeView2");
        if (TreeNode* node = addNode(tree, parentKey, *className, *className, remembered)) tree.ensureVisible(*node);
    }
    return *className;
}

void VxDbgWindow::addPoolNode(const std::string& parentKey, IDispatch* entry, const std::string& remembered)
{
    const auto id = idOf(entry);
    if (!id) return;
    // The class node has to exist before the entry's own node can hang below it.
    const std::string className = addClassNode(parentKey, *id, remembered);
    if (className.empty()) return;
    auto& tree = get<TreeView>("TreeView2");
    TreeNode* node = addNode(tree, className, *id, *id, remembered);
    // Contents are added only for containers, and only when asked for. An entry whose key is
    // already in the tree gives a null node, so its contents are not read again.
    if (node == nullptr || poolChoice_ != 1 || !includeContents_) return;
    const auto count = countOf(entry);
    for (std::int32_t position = 0; count && position < *count; ++position) {
        const Ref<IDispatch> object = objectAt(entry, position);
        if (const auto objectId = idOf(object.get())) addNode(tree, *id, *objectId, *objectId, remembered);
    }
}

void VxDbgWindow::refreshPools()
{
    auto& tree = get<TreeView>("TreeView2");
    // The key is copied before the tree is cleared, since the selected node does not survive that.
    // addNode selects the new node with the same key, which keeps the selection across a refresh.
    const std::string remembered = tree.selectedItem() != nullptr ? tree.selectedItem()->key : std::string();
    fetchPoolLists();
    // The set must be emptied together with the tree. A class left in it would get no node, and
    // its objects would then be refused for want of a parent.
    classNodes_.clear();
    tree.clear();
    // The root comes first because the nodes below name it as their parent.
    addNode(tree, "", poolRoot, poolRoot, {});
    const auto eachEntry = [](IDispatch* list, const std::function<void(IDispatch*)>& body) {
        forEachElement(list, [&](const VARIANT& element) {
            // The entry holds its own reference while the body runs; elements that are not objects
            // are passed over.
            const Ref<IDispatch> entry = Ref<IDispatch>::adopt(objectOf(element));
            if (entry) body(entry.get());
        });
    };
    switch (poolChoice_) {
    case 0:
        eachEntry(objectPoolList_.get(), [&](IDispatch* object) { addPoolNode(poolRoot, object, remembered); });
        break;
    case 1:
        eachEntry(containerPoolList_.get(),
                  [&](IDispatch* container) { addPoolNode(poolRoot, container, remembered); });
        break;
    case 3: {
        // Asked for again because fetchPoolLists keeps the other lists as members but this one
        // only for counting.
        const Ref<IDispatch> transactions = objectAnswer(BrowserState::instance().app.get(), "myTransactionList", {});
        eachEntry(transactions.get(), [&](IDispatch* master) {
            Value number;
            if (!lateCall(master, "myObjectNr", {}, &number, DISPATCH_PROPERTYGET)) return;
            const auto nr = textOf(number.get());
            if (!nr) return;
            // Number 12 gives the key "Transaction 12". It contains no code 1, so a click on such
            // a node lists no attributes.
            const std::string key = "Transaction " + *nr;
            if (TreeNode* node = addNode(tree, poolRoot, key, key, {})) tree.ensureVisible(*node);
            // The number goes back to the session as the variant it arrived in, not as the text
            // made for the key.
            const Ref<IDispatch> confirmList = objectAnswer(session_.get(), "getConfirmList", {number.get()});
            eachEntry(confirmList.get(), [&](IDispatch* object) {
                const auto id = idOf(object);
                if (!id) return;
                const std::string className = addClassNode(key, *id, remembered);
                if (!className.empty()) addNode(tree, className, *id, *id, remembered);
            });
        });
        break;
    }
    default:
        // The hidden choice shows nothing.
        break;
    }
}

// The descriptor supplies the attribute names and the object their values. If the object cannot be
// found the names are listed alone; if the descriptor or its count is missing, nothing is listed.
// An id without a class, such as the key of a class node, ends the method at once.
void VxDbgWindow::listAttributes(const std::string& id, bool beforeImages)
{
    const auto className = classOfId(id);
    if (!className) return;
    auto& list = get<ListBox>("List1");
    Value key = Value::text(id);
    const Ref<IDispatch> object = objectAnswer(session_.get(), "getObjectById", {key.get()});
    Value name = Value::text(*className);
    const Ref<IDispatch> descriptor = objectAnswer(session_.get(), "getDescriptor", {name.get()});
    std::optional<std::int32_t> count;
    if (Value n; lateCall(descriptor.get(), "getNrOfAttributes", {}, &n)) count = longOf(n.get());
    for (std::int32_t i = 0; count && i < *count; ++i) {
        // The try block sits inside the loop so that an exception costs one attribute its line and
        // the rest still follow.
        try {
            Value number = Value::number(i);
            Value attributeName;
            if (!lateCall(descriptor.get(), "getNameFromAttributeId", {number.get()}, &attributeName)) continue;
            const auto text = textOf(attributeName.get());
            if (!text) continue;
            if (!object) {
                list.addItem(*text);
                continue;
            }
            Value value;
            if (!lateCall(object.get(), "getAttribute", {attributeName.get()}, &value)) continue;
            // A Null value is shown as empty text after the tab; only a value without a text form
            // drops the line.
            const auto shown = joinedText(value.get());
            if (!shown) continue;
            std::string line = *text + '\t' + *shown;
            if (beforeImages) {
                Value before;
                // When before images are wanted, one that cannot be read drops the whole line,
                // current value included. A complete line reads name, value, old value, with tabs
                // between.
                if (!lateCall(object.get(), "getAttributeBeforeImage", {attributeName.get()}, &before)) continue;
                const auto old = joinedText(before.get());
                if (!old) continue;
                line += '\t' + *old;
            }
            list.addItem(std::move(line));
        } catch (const std::exception&) {
        }
    }
}

void VxDbgWindow::addContainerContents(IDispatch* container, TreeNode& node)
{
    auto& tree = get<TreeView>("TreeView2");
    const std::string parentKey = node.key;
    const auto count = countOf(container);
    for (std::int32_t position = 0; count && position < *count; ++position) {
        const Ref<IDispatch> object = objectAt(container, position);
        // Clicking the same container again adds no duplicates, because addNode ignores keys
        // already in the tree. The empty last argument leaves the selection where the click put
        // it.
        if (const auto id = idOf(object.get())) addNode(tree, parentKey, *id, *id, {});
    }
}

void VxDbgWindow::poolNodeClick(TreeNode& node)
{
    auto& list = get<ListBox>("List1");
    // Cleared before the root test, so a click on the root empties the list.
    list.clear();
    const std::string key = node.key;
    if (key == poolRoot) return;
    try {
        switch (poolChoice_) {
        case 0: listAttributes(key, false); break;
        case 1: {
            Value id = Value::text(key);
            // In this view the tree mixes classes, containers and their objects, and the lookup
            // tells them apart. A key that names a container gets its contents added below the
            // node; other keys are tried as object ids.
            const Ref<IDispatch> container = objectAnswer(session_.get(), "getContainerById", {id.get()});
            if (container)
                addContainerContents(container.get(), node);
            else
                listAttributes(key, false);
            break;
        }
        // Only the transaction view asks for before images, giving its lines a third column.
        case 3: listAttributes(key, true); break;
        default: break;
        }
    } catch (const std::exception&) {
    }
}

}  // namespace qyx::bmprobe
