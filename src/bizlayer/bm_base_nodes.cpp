// Node definitions, node servers and the walks of the object tree: an
// application names the nodes of its tree once, and a base builds a node,
// with every missing ancestor, when it is first asked for.
#include <algorithm>

#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/bm_node_definition.h"
#include "bizlayer/collection.h"
#include "bizlayer/layer.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

// A null pointer gives an empty text, so an omitted parent reads the same as an empty one and
// makes a top node.
std::string textAt(BSTR* text) { return text == nullptr ? std::string() : textOf(*text); }

// A missing argument and an Empty variant both count as left out, also behind a reference. A
// zero-length string does not: passing "" as a name gives the node the unique name "", not the
// default.
bool leftOut(const VARIANT& value)
{
    const VARIANT behind = valueBehind(value);
    return isMissing(behind) || behind.vt == VT_EMPTY;
}

// The definition behind an object of a node server; 13 for anything else.
ObjectRef<BmNodeDefinitionClass> definitionOf(IDispatch* object)
{
    if (object == nullptr) raiseError(errObjectNotSet);
    auto own = ObjectRef<BmNodeDefinitionClass>::adopt(ownObject<BmNodeDefinitionClass>(object));
    if (!own) raiseError(errTypeMismatch);
    return own;
}

// The definition a server holds under the name, or null.
ObjectRef<BmNodeDefinitionClass> definitionIn(IDispatch* server, const std::string& name)
{
    // A server is only usable here if it is an ObjectDictionary; any other object raises a type
    // mismatch instead of counting as a server without the name.
    const ObjectRef<ObjectDictionary> dictionary = queryObject<ObjectDictionary>(server);
    if (!dictionary) raiseError(errTypeMismatch);
    const TextArgument key(name);
    ObjectRef<IDispatch> found;
    check(dictionary->item(key, found.out()));
    // No object under the key is an ordinary answer, which lets getNode go on to the next server
    // and findNode report the missing parent itself.
    if (!found) return {};
    return definitionOf(found.get());
}

// The cast goes through BmNodeDefinition so that the same definition always gives the same
// IDispatch pointer. The cycle test in findNode compares these raw pointers and depends on it.
IDispatch* asDispatch(BmNodeDefinitionClass& definition) { return static_cast<BmNodeDefinition*>(&definition); }

// COM guarantees a stable pointer only for IUnknown, so both sides are queried for it before
// comparing; two other interface pointers to one object may differ. Two nulls are equal, a null
// and an object are not.
bool sameObject(IUnknown* a, IUnknown* b)
{
    if (a == nullptr || b == nullptr) return a == b;
    IUnknown* ia = nullptr;
    IUnknown* ib = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib));
    const bool same = ia == ib;
    if (ia != nullptr) ia->Release();
    if (ib != nullptr) ib->Release();
    return same;
}

}  // namespace

// ---- BmNodeDefinition ----

ObjectRef<BmNodeDefinitionClass> newNodeDefinition()
{
    return ObjectRef<BmNodeDefinitionClass>::adopt(new BmNodeDefinitionClass());
}

// Each use writes a getter and a setter for one text field. The argument serves as the field name
// and as the suffix of the member identifiers given to runMember, so field, property and
// enumerator must keep the same spelling.
#define QYX_NODE_TEXT_BODY(name)                                     \
    HRESULT BmNodeDefinitionClass::get_##name(BSTR* value)          \
    {                                                                \
        return runMember(BmNodeDefinitionMember::get_##name,         \
                         [&] { *value = newText(name); });           \
    }                                                                \
    HRESULT BmNodeDefinitionClass::put_##name(BSTR value)           \
    {                                                                \
        return runMember(BmNodeDefinitionMember::put_##name,         \
                         [&] { name = textOf(value); });             \
    }
QYX_NODE_TEXT_BODY(nodeName)
QYX_NODE_TEXT_BODY(parentName)
QYX_NODE_TEXT_BODY(referenceName)
QYX_NODE_TEXT_BODY(uniqueName)
#undef QYX_NODE_TEXT_BODY

HRESULT BmNodeDefinitionClass::get_className(VARIANT* value)
{
    return runMember(BmNodeDefinitionMember::get_className, [&] { *value = VariantValue(className).release(); });
}

HRESULT BmNodeDefinitionClass::put_className(VARIANT value)
{
    return runMember(BmNodeDefinitionMember::put_className, [&] { className = VariantValue(value); });
}

HRESULT BmNodeDefinitionClass::putref_className(VARIANT value) { return put_className(value); }

HRESULT BmNodeDefinitionClass::get_pointer(BmBaseReference** value)
{
    *value = ObjectRef<BmBaseReference>(pointer).detach();
    return S_OK;
}

HRESULT BmNodeDefinitionClass::put_pointer(BmBaseReference* value)
{
    // The definition holds its own reference, and a set pointer is what instantiatedBase looks at
    // first to tell a built node from one still to be built.
    pointer = ObjectRef<BmBaseReference>::share(value);
    return S_OK;
}

HRESULT BmNodeDefinitionClass::putref_pointer(BmBaseReference* value) { return put_pointer(value); }

HRESULT BmNodeDefinitionClass::Id(BSTR* result)
{
    return runMember(BmNodeDefinitionMember::Id, [&] { *result = newText(nodeName); });
}

// Null means "not built yet" to getNode and findNode, which then build the node. That covers both
// a definition without a pointer and a reference that no longer answers with a base.
ObjectRef<IDispatch> BmNodeDefinitionClass::instantiatedBase() const
{
    if (!pointer) return {};
    ObjectRef<IDispatch> base;
    check(pointer->get_aBmBase(base.out()));
    return base;
}

// ---- The node servers of a base ----

std::vector<ObjectRef<IDispatch>> BmBaseClass::nodeServers() const
{
    std::vector<ObjectRef<IDispatch>> servers;
    const VARIANT array = valueBehind(myNodeServers_.get());
    // An Empty variant is the state before any server was added and gives an empty list; any other
    // value that is not an array raises a type mismatch.
    if (array.vt == VT_EMPTY) return servers;
    if ((array.vt & VT_ARRAY) == 0 || array.parray == nullptr) raiseError(errTypeMismatch);
    std::int32_t lower = 0;
    // Starting below the lower bound makes the loop run zero times if the bounds are not filled
    // in.
    std::int32_t upper = -1;
    SafeArrayGetLBound(array.parray, 1, &lower);
    SafeArrayGetUBound(array.parray, 1, &upper);
    for (std::int32_t i = lower; i <= upper; ++i) {
        VariantValue element;
        // SafeArrayGetElement hands out a copy with its own reference, so a fresh element is
        // declared in each pass to release it.
        if (FAILED(SafeArrayGetElement(array.parray, &i, element.out()))) raiseError(errSubscript);
        servers.push_back(objectOf(element.get()));
    }
    return servers;
}

// Builds a new array with the server at index 0 and the older ones shifted up: adding A to [B, C]
// gives [A, B, C]. The position matters, because getNode searches from the front and new
// definitions go into the front server.
void BmBaseClass::putNodeServerInFront(IDispatch* server)
{
    std::vector<ObjectRef<IDispatch>> servers = nodeServers();
    servers.insert(servers.begin(), ObjectRef<IDispatch>::share(server));
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(servers.size()));
    if (array == nullptr) raiseError(errOutOfMemory);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(servers.size()); ++i) {
        const VariantValue element = VariantValue::object(servers[static_cast<std::size_t>(i)].get());
        // SafeArrayPutElement stores a copy and adds a reference for the array, so the local
        // element may release its own at the end of the pass.
        SafeArrayPutElement(array, &i, &element.get());
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    // The array belongs to myNodeServers_ from here on and must not be destroyed in this method.
    myNodeServers_ = VariantValue::take(v);
}

ObjectRef<IDispatch> BmBaseClass::newestNodeServer() const
{
    const std::vector<ObjectRef<IDispatch>> servers = nodeServers();
    // Index 0 of an Empty list.
    if (servers.empty()) raiseError(errTypeMismatch);
    return servers.front();
}

// Starts a node server whose first entry describes this base itself, as a node without a parent
// that is already built. Nodes defined later can name it as their parent, and findNode then hangs
// them on this base instead of creating another.
HRESULT BmBaseClass::initNodeServer(BSTR* name)
{
    return untrapped([&] {
        ObjectRef<ObjectDictionary> server;
        check(layerState().allBmObjects->newInstance(server.out()));
        // Set before the first add, so that every key enters the dictionary under the same
        // comparison rule.
        check(server->put_ignoreCase(VARIANT_TRUE));
        const ObjectRef<BmNodeDefinitionClass> definition = newNodeDefinition();
        definition->nodeName = textAt(name);
        definition->className = VariantValue::text(myClassName_);
        definition->uniqueName = myName_;
        ObjectRef<IDispatch> holder;
        check(theBaseReference(holder.out()));
        // With the pointer filled in, instantiatedBase answers for this entry and the climb
        // through the ancestors ends here.
        definition->pointer = queryObject<BmBaseReference>(holder.get());
        const TextArgument key(definition->nodeName);
        check(server->add(key, asDispatch(*definition)));
        // Done last: a failure in any step above leaves the list of servers as it was.
        putNodeServerInFront(server.get());
    });
}

HRESULT BmBaseClass::addNodeServer(VARIANT nodeServer)
{
    return untrapped([&] {
        const ObjectRef<IDispatch> server = objectOf(valueBehind(nodeServer));
        const std::vector<ObjectRef<IDispatch>> servers = nodeServers();
        // Only the front server is compared. With [A, B], adding A changes nothing, while adding B
        // gives [B, A, B], which brings B to the front of the search.
        if (!servers.empty() && sameObject(servers.front().get(), server.get())) return;
        putNodeServerInFront(server.get());
    });
}

// Definitions go into the front server only, so initNodeServer or addNodeServer must have run
// before; with no server newestNodeServer raises a type mismatch.
void BmBaseClass::defineNode(IDispatch* definition, const std::string& nodeName)
{
    const ObjectRef<ObjectDictionary> server = queryObject<ObjectDictionary>(newestNodeServer().get());
    if (!server) raiseError(errTypeMismatch);
    const TextArgument key(nodeName);
    check(server->add(key, definition));
}

// Only records the node. The parent name is not looked up until findNode builds the node, so a
// child may be defined before its parent.
HRESULT BmBaseClass::defineNodeByName(BSTR* nodeName, BSTR* parent, BSTR* className, VARIANT name)
{
    return untrapped([&] {
        const ObjectRef<BmNodeDefinitionClass> definition = newNodeDefinition();
        definition->nodeName = textAt(nodeName);
        definition->parentName = textAt(parent);
        definition->className = VariantValue::text(textAt(className));
        // Without a name the class name becomes the key among the parent's children. Two such
        // definitions of one class under the same parent therefore share a key, and newNode
        // answers the second with the child built for the first. Give names to keep them apart.
        definition->uniqueName = leftOut(name) ? textAt(className) : textOf(valueBehind(name));
        defineNode(asDispatch(*definition), definition->nodeName);
    });
}

// The class name here is not the class of the node: it names the class whose descriptor knows the
// reference. newNode gets the node's own class from that descriptor.
HRESULT BmBaseClass::defineNodeByRef(BSTR* nodeName, BSTR* parent, BSTR* referenceName, VARIANT className,
                                     VARIANT name)
{
    return untrapped([&] {
        const ObjectRef<BmNodeDefinitionClass> definition = newNodeDefinition();
        definition->nodeName = textAt(nodeName);
        definition->parentName = textAt(parent);
        definition->referenceName = textAt(referenceName);
        // A left-out class is stored as a missing variant because newNode tests for exactly that
        // to use the descriptor of the parent's base. An empty text would count as given and be
        // sent to getDescriptor.
        definition->className =
            leftOut(className) ? VariantValue::missing() : VariantValue::text(textOf(valueBehind(className)));
        definition->uniqueName = leftOut(name) ? definition->referenceName : textOf(valueBehind(name));
        defineNode(asDispatch(*definition), definition->nodeName);
    });
}

// ---- Instantiating nodes ----

void BmBaseClass::nodeNotFound(const char* traceName, const std::string& assertion, const std::string& name)
{
    if (layerState().asserting) bmAssert(false, assertion + traceSuffix());
    traceLine(32, std::string(traceName) + ": Error 11007");
    // Always leaves by this throw if not earlier; findNode relies on that, as it uses the parent
    // right after the call without another test.
    throw FiledError{fileError("BM:", 11007, VariantValue::text(objectId_).get(), VariantValue::text(name).get())};
}

HRESULT BmBaseClass::getNode(BSTR* name, IDispatch** result)
{
    *result = nullptr;
    return trapped(BmBaseMember::getNode, [&] {
        const std::string node = textAt(name);
        bool defined = false;
        try {
            // The first server that knows the name decides, and later ones are not tried even if
            // building fails. A failed build is answered with null, while a name unknown to every
            // server raises 11007 after the loop, outside the inner try.
            for (const ObjectRef<IDispatch>& server : nodeServers()) {
                const ObjectRef<BmNodeDefinitionClass> definition = definitionIn(server.get(), node);
                if (!definition) continue;
                defined = true;
                // A node is built once and remembered in its definition, so a second request
                // returns the object of the same base.
                if (!definition->instantiatedBase()) {
                    std::vector<IDispatch*> chain;
                    findNode(server.get(), asDispatch(*definition), chain);
                }
                *result = objectOf(propertyOf(definition->instantiatedBase().get(), "myBmObject").get()).detach();
                return;
            }
        } catch (...) {
            // The failure is on the error stack already (findNode) or is
            // answered as Nothing.
            if (*result != nullptr) (*result)->Release();
            *result = nullptr;
            return;
        }
        // Reached only when the loop ends without finding a definition, which includes a base with
        // no servers.
        if (!defined) nodeNotFound("BmBase::getNode", "BmBase::getNode: Cannot find the node: (" + node + ")", node);
    });
}

// Builds one node after making sure its parent exists, climbing by recursion. With C under B under
// A and nothing built, the call for C waits on B and B on A; A is made first, then B on A's base,
// then C on B's. The chain holds the definitions still waiting, here C and B.
void BmBaseClass::findNode(IDispatch* server, IDispatch* node, std::vector<IDispatch*>& chain)
{
    check(trappedAs("BmBase::findNode", [&] {
        const ObjectRef<BmNodeDefinitionClass> definition = definitionOf(node);
        IDispatch* passed = node;
        ObjectRef<IDispatch> base;
        if (definition->parentName.empty()) {
            // A node without a parent name is made by the base that was asked, but newNode
            // attaches it to the application, not to this base.
            check(newNode(&passed, base.out()));
        } else {
            // The parent is searched only in the server that holds the child; a definition of that
            // name in another server is not used.
            const ObjectRef<BmNodeDefinitionClass> parent = definitionIn(server, definition->parentName);
            // A parent among the definitions waiting for their parents is a
            // cycle of definitions, which can never be built.
            const bool cycle =
                parent && std::find(chain.begin(), chain.end(), asDispatch(*parent)) != chain.end();
            // For X under Y and Y under X, the call for Y finds X in the chain and fails. A node
            // naming itself passes here once, since it is pushed only below, and is caught one
            // level down.
            if (!parent || cycle)
                nodeNotFound("BmBase::findNode",
                             "BmBase::findNode: Cannot find the node: (" + definition->nodeName + "->" +
                                 definition->parentName + ")",
                             definition->parentName);
            if (!parent->instantiatedBase()) {
                chain.push_back(node);
                findNode(server, asDispatch(*parent), chain);
                chain.pop_back();
            }
            // newNode must run on the parent's base, because it adds the new child to the base it
            // is called on and takes the node servers and laziness from there.
            check(baseOf(parent->instantiatedBase().get())->newNode(&passed, base.out()));
        }
        ObjectRef<IDispatch> holder;
        check(baseOf(base.get())->theBaseReference(holder.out()));
        // From now on the node counts as built; without this, the next request would enter
        // findNode again.
        definition->pointer = queryObject<BmBaseReference>(holder.get());
    }));
}

// Makes the object for a definition and attaches it, to this base if the definition names a
// parent, otherwise to the application. The result is the base, not the object. It can succeed
// with a null result, when init answers False or the child is not added.
HRESULT BmBaseClass::newNode(IDispatch** theNode, IDispatch** result)
{
    *result = nullptr;
    return trappedAs("BmBase::newNode", [&] {
        const ObjectRef<BmNodeDefinitionClass> definition = definitionOf(theNode == nullptr ? nullptr : *theNode);
        const bool underParent = !definition->parentName.empty();
        if (underParent) {
            // A child already held under the unique name is returned as it is; findNode then
            // merely records it in the definition.
            if (ObjectRef<IDispatch> existing = getChild(definition->uniqueName)) {
                *result = existing.detach();
                return;
            }
        }
        VariantValue reference = VariantValue::object(nullptr);
        std::string cls;
        if (!definition->referenceName.empty()) {
            ObjectRef<IDispatch> found;
            // The reference is looked up in this base's own descriptor, or in that of the named
            // class if one was given.
            if (leftOut(definition->className.get())) {
                found = descriptor();
            } else {
                const VariantValue name = VariantValue::text(textOf(definition->className.get()));
                found = objectOf(call(bmSession(), "getDescriptor", {CallArgument::byValue(name.get())}).get());
            }
            const VariantValue referenceName = VariantValue::text(definition->referenceName);
            VariantValue referenced = VariantValue::text("");
            // One call gives two answers: the return value is the descriptor handed to init, and
            // the class of the referenced object comes back through the second argument, so it may
            // be read only afterwards.
            reference = call(found.get(), "getRefDescrRefClass",
                             {CallArgument::byValue(referenceName.get()), CallArgument::byReference(referenced.get())});
            cls = textOf(referenced.get());
        } else {
            cls = textOf(definition->className.get());
        }

        TextArgument classText(cls);
        ObjectRef<IDispatch> object;
        check(bmApp().newBmObject(classText.address(), object.out()));
        const ObjectRef<BmBaseClass> made = baseOf(objectOf(propertyOf(object.get(), "myBmBase").get()).get());
        // Name, class and servers are set before init, so code running inside init already finds
        // them on the new base.
        made->myName_ = definition->uniqueName;
        made->myClassName_ = cls;
        // With the same servers, the new base can resolve the same node names through its own
        // getNode.
        made->myNodeServers_ = myNodeServers_;

        const VariantValue className = VariantValue::text(cls);
        if (underParent) {
            VariantValue parent = VariantValue::object(myBmObject_.get());
            const bool ok = booleanOf(call(object.get(), "init",
                                           {CallArgument::byReference(parent.get()), CallArgument::byValue(reference.get()),
                                            CallArgument::byValue(className.get())})
                                          .get());
            if (!ok) return;
            IDispatch* child = made->self();
            // This key has to be the unique name, as the getChild lookup at the top searches for
            // it.
            TextArgument key(definition->uniqueName);
            VARIANT_BOOL added = VARIANT_FALSE;
            check(addChild(&child, key.address(), &added));
            if (added == VARIANT_FALSE) return;
            // A lazy parent makes its new child lazy too. Otherwise the child checks its reference
            // at once, but only if this base already has a data object; with neither, nothing more
            // is done.
            if (isBeingLazy_) {
                VariantValue none = VariantValue::missing();
                check(made->setLazy(&none.get()));
            } else if (myBdDataObject_) {
                check(made->checkReference());
            }
        } else {
            // A top node gets the application object as its parent and no reference, and is then
            // entered in the application's own collection of children.
            VariantValue application = VariantValue::object(layerState().theBmAppObject.get());
            const bool ok = booleanOf(call(object.get(), "init",
                                           {CallArgument::byReference(application.get()), CallArgument::missing(),
                                            CallArgument::byValue(className.get())})
                                          .get());
            if (!ok) return;
            ObjectRef<Collection> top;
            check(bmApp().get_myChildren(top.out()));
            if (!top) raiseError(errObjectNotSet);
            addToCollection(*top, VariantValue::object(made->self()).get(), definition->uniqueName);
        }
        *result = ObjectRef<IDispatch>::share(made->self()).detach();
    });
}

// Makes a child straight from a reference, without any definition or node server, and returns the
// object, not the base as newNode does.
HRESULT BmBaseClass::getNodeByRef(BSTR* referenceName, VARIANT TheClassname, VARIANT name, IDispatch** result)
{
    *result = nullptr;
    return trapped(BmBaseMember::getNodeByRef, [&] {
        const std::string reference = textAt(referenceName);
        const std::string key = leftOut(name) ? reference : textOf(valueBehind(name));
        // The key alone decides on reuse. If a child was made under the name "Main", a later call
        // with that name gets the same child, whatever reference or class it passes.
        if (const ObjectRef<IDispatch> existing = getChild(key)) {
            *result = objectOf(propertyOf(existing.get(), "myBmObject").get()).detach();
            return;
        }
        ObjectRef<IDispatch> found;
        if (leftOut(TheClassname)) {
            found = descriptor();
        } else {
            const VariantValue className = VariantValue::text(textOf(valueBehind(TheClassname)));
            found = objectOf(call(bmSession(), "getDescriptor", {CallArgument::byValue(className.get())}).get());
        }
        const VariantValue referenceText = VariantValue::text(reference);
        VariantValue referenced = VariantValue::text("");
        const VariantValue descriptorOfReference =
            call(found.get(), "getRefDescrRefClass",
                 {CallArgument::byValue(referenceText.get()), CallArgument::byReference(referenced.get())});
        const std::string cls = textOf(referenced.get());

        TextArgument classText(cls);
        ObjectRef<IDispatch> object;
        check(bmApp().newBmObject(classText.address(), object.out()));
        const ObjectRef<BmBaseClass> made = baseOf(objectOf(propertyOf(object.get(), "myBmBase").get()).get());
        made->myName_ = key;
        made->myClassName_ = cls;

        VariantValue parent = VariantValue::object(myBmObject_.get());
        const VariantValue className = VariantValue::text(cls);
        const bool ok = booleanOf(call(object.get(), "init",
                                       {CallArgument::byReference(parent.get()),
                                        CallArgument::byValue(descriptorOfReference.get()),
                                        CallArgument::byValue(className.get())})
                                      .get());
        // When init answers False or the child is not added, the caller gets null without an
        // error.
        if (!ok) return;
        IDispatch* child = made->self();
        TextArgument childKey(key);
        VARIANT_BOOL added = VARIANT_FALSE;
        check(addChild(&child, childKey.address(), &added));
        if (added == VARIANT_FALSE) return;
        *result = object.detach();
        // Follows the same rule as newNode, and comes after addChild so that the child is already
        // in the tree.
        if (isBeingLazy_) {
            VariantValue none = VariantValue::missing();
            check(made->setLazy(&none.get()));
        } else if (myBdDataObject_) {
            check(made->checkReference());
        }
    });
}

// ---- Tree walks ----

std::int16_t BmBaseClass::walkMethod(const std::string& method, VARIANT* parameter)
{
    const VariantValue object = VariantValue::object(myBmObject_.get());
    const VariantValue name = VariantValue::text(method);
    // A null parameter is passed as an Empty variant, so the call always carries three arguments.
    const VariantValue argument = parameter == nullptr ? VariantValue() : VariantValue(valueBehind(*parameter));
    return shortOf(call(bmSession(), "callBack",
                        {CallArgument::byValue(object.get()), CallArgument::byValue(name.get()),
                         CallArgument::byValue(argument.get())})
                       .get());
}

// Calls the method on this object before its children. An answer of 0 goes on to the children, 2
// ends the whole walk, and any other value skips only the children of this object. If child 3
// answers 1, its own children are left out and the walk continues with child 2.
HRESULT BmBaseClass::preRecurse(BSTR* method, VARIANT* parameter, std::int16_t* result)
{
    *result = 0;
    return untrapped([&] {
        const std::string name = textAt(method);
        const std::int16_t answer = walkMethod(name, parameter);
        if (answer != 0 || childCount() == 0) {
            *result = answer;
            return;
        }
        // Counting down keeps the remaining indexes valid if the method removes the child just
        // visited.
        for (std::int32_t i = childCount(); i >= 1; --i) {
            std::int16_t below = 0;
            check(child(i)->preRecurse(method, parameter, &below));
            // Only 2 is carried upwards; other answers from below are dropped and this level
            // returns 0.
            if (below == 2) {
                *result = 2;
                return;
            }
        }
    });
}

// Visits the children, last to first, before this object, so the method runs on the leaves first.
// A 2 from below ends the walk at once, and the method is then not called on this object or its
// ancestors.
HRESULT BmBaseClass::postRecurse(BSTR* method, VARIANT* parameter, std::int16_t* result)
{
    *result = 0;
    // Every failure is ignored.
    untrapped([&] {
        // The children have a try of their own: an exception here ends the loop over them, but the
        // method is still called on this object below.
        try {
            for (std::int32_t i = childCount(); i >= 1; --i) {
                std::int16_t below = 0;
                if (SUCCEEDED(child(i)->postRecurse(method, parameter, &below)) && below == 2) {
                    *result = 2;
                    return;
                }
            }
        } catch (...) {
        }
        try {
            *result = walkMethod(textAt(method), parameter);
        } catch (...) {
            *result = 0;
        }
    });
    // Success is returned in every case, so a caller learns of a stop only through the result, and
    // a failed method counts as 0.
    return S_OK;
}

}  // namespace qyx::bizlayer
