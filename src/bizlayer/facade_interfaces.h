// The facades BmDefault, BmBrowse and BmLogin: business objects without
// application code of their own, each the business object of its own inner
// BmBase (myBmBase), to which it hands every member on. Their member lists
// are made of one list of the forwarded members: in an entry F the member
// takes the parameters of the same-named BmBase member and passes them on
// unchanged; in an entry P (the puts of the five variables) the new value
// comes by reference; entries M are the facades' own.
#pragma once

#include "bizlayer/interfaces.h"

namespace qyx::bizlayer {

// clang-format off
// {00082D2B-746E-4E72-89B9-3AD1C668E19D}
inline constexpr GUID IID_BmDefault{0x00082D2B, 0x746E, 0x4E72, {0x89, 0xB9, 0x3A, 0xD1, 0xC6, 0x68, 0xE1, 0x9D}};
// {E65FF2F9-D271-40CF-B118-9D56344E8A98}
inline constexpr GUID IID_BmBrowse{0xE65FF2F9, 0xD271, 0x40CF, {0xB1, 0x18, 0x9D, 0x56, 0x34, 0x4E, 0x8A, 0x98}};
// {A8E0385D-35BE-4427-AF18-24A6894DEFD1}
inline constexpr GUID IID_BmLogin{0xA8E0385D, 0x35BE, 0x4427, {0xAF, 0x18, 0x24, 0xA6, 0x89, 0x4D, 0xEF, 0xD1}};

// The fifth argument of an entry: either nullptr or a text such as "BmBrowse::setMaster".
// Forwarded entries carry BmBase_USE of the base's member instead. The macro is undefined again at
// the end of this header while the lists stay defined, and a list's text is only scanned where it
// is expanded. A later expansion must therefore use an M that drops this argument; one that kept
// it would leave QYX_BM_USE behind as an unknown identifier.
#define QYX_BM_USE(name) (BmMemberUse{name})

// The facades' own members.
#define BmFacade_myBmBase(M) \
    M(get, myBmBase, autoId, "The inner base", QYX_BM_USE(nullptr), Retval<NamedObject<"BmBase">, "value">) \
    M(put, myBmBase, autoId, "The inner base", QYX_BM_USE(nullptr), In<NamedObject<"BmBase">, "value">) \
    M(putref, myBmBase, autoId, "The inner base", QYX_BM_USE(nullptr), In<NamedObject<"BmBase">, "value">)
// Both write through the base's setAttribute and differ only in the refresh argument: setDefault
// has none to pass and leaves it missing, while setDirect lets its caller give one or leave it
// out. They are M entries because their names differ from the base member they use, so a
// same-named forward would not reach it. The preprocessor also splits InOut<Text, "attributeName">
// at its comma, since angle brackets do not protect it; whatever is passed as M must be variadic
// and join the pieces again through __VA_ARGS__.
#define BmFacade_setters(M) \
    M(method, setDefault, autoId, "setAttribute of the base, refresh missing", QYX_BM_USE(nullptr), \
      InOut<Text, "attributeName">, In<Variant, "value">) \
    M(method, setDirect, autoId, "setAttribute of the base", QYX_BM_USE(nullptr), InOut<Text, "attributeName">, \
      In<Variant, "value">, Optional<Variant, "refresh">)
// An M entry inside a part that otherwise forwards, so the facade has to supply the body itself.
// It is a macro of its own that PART2 places between getAttribute and getAttributeBeforeImage;
// that keeps the member in the same place in all three facades. The index comes by reference like
// the name, so an implementation reads it through a pointer, while the answer leaves through the
// Retval at the end.
#define BmFacade_getAttributeAt(M) \
    M(method, getAttributeAt, autoId, "The attribute of an object of the container", QYX_BM_USE(nullptr), \
      InOut<Text, "attributeName">, InOut<Long, "index">, Retval<Variant, "result">)
// Also the facade's own work, not a forward. PART2 places it between getFilterAttribute and
// getMax. It takes no arguments, and its position comes back as a Long, the same type that
// getAttributeAt takes for its index.
#define BmFacade_getIndex(M) \
    M(method, getIndex, autoId, "The position of the current object", QYX_BM_USE(nullptr), Retval<Long, "result">)
// Kept out of the parts because BmLogin declares another checkAccess, with a text parameter and no
// result. BmDefault and BmBrowse insert this one between PART1 and PART2, so it follows cancel and
// precedes confirm. Moving it into a part would give the login list two entries of the same name
// with different parameters. M is accepted but not used; it only gives this macro the same call
// form as its neighbours.
#define BmFacade_checkAccess(M, F) \
    F(method, checkAccess, autoId, "The access of an action", BmBase_USE(checkAccess), In<Variant, "action">, \
      Retval<NamedObject<"BmAccess">, "result">)
// Kept out of the parts for the browse facade, whose list has its own setMaster taking a Variant
// by value. BmDefault and BmLogin insert this one between PART2 and PART3, after reportWarning and
// before startSubTransactionGroup. Here theMaster is a BmBase reference passed as InOut, so the
// two versions are not interchangeable for a caller that was built against one of them.
#define BmFacade_setMaster(M, F) \
    F(method, setMaster, autoId, "Makes the base a master or a member", BmBase_USE(setMaster), \
      InOut<NamedObject<"BmBase">, "theMaster">, Retval<Bool, "result">)
// Unlike checkAccess and setMaster, no facade replaces this member: PART3 itself places it,
// between setBmObjectAttribute and setInvalid, so it reaches all three lists from there. It must
// not be added to a facade's list as well, or the member would be declared twice. The switch comes
// by reference; clear and className can each be left out, and the forward hands a missing one on
// as it came.
#define BmFacade_setFilterMode(M, F) \
    F(method, setFilterMode, autoId, "Switches filter mode", BmBase_USE(setFilterMode), InOut<Bool, "switchOn">, \
      Optional<Variant, "clear">, Optional<Variant, "className">)

// The forwarded members in their order, in three parts: the browse facade
// has its own setMaster, the login facade its own checkAccess.
#define BmFacade_PART1(M, F, P) \
    BmBase_GET(F, Id, Text, "The text for traces and the browser") \
    F(method, addError, autoId, "Files an error; the number to raise", BmBase_USE(addError), InOut<Text, "Prefix">, InOut<Long, "ErrNumber">, In<Variant, "arg1">, Optional<Variant, "arg2">, Optional<Variant, "arg3">, Optional<Variant, "arg4">, Optional<Variant, "arg5">, Retval<Long, "result">) \
    F(method, addToFilter, autoId, "Sets an attribute of the filter", BmBase_USE(addToFilter), InOut<Text, "attributeName">, In<Variant, "value">, In<Variant, "operator">, Optional<Variant, "refresh">, Retval<Bool, "result">) \
    BmBase_GET(F, cancel, Bool, "Cancels the transaction")
// The stretch between the places of checkAccess and setMaster. Its entries are forwards except for
// getAttributeAt and getIndex, which is why it needs M as well as F; P is accepted but has no use
// here. The direction of each parameter has to match the same-named BmBase member, even where
// neighbours look uneven: hasAttributeStatus takes its name by reference and its status bits by
// value. Evening them out would break the unchanged passing on, as a reference and a value are
// different argument types.
#define BmFacade_PART2(M, F, P) \
    BmBase_GET(F, confirm, Bool, "Confirms the master's transaction") \
    F(method, doHandleError, autoId, "The hook for a form's error", BmBase_USE(doHandleError), InOut<Dispatch, "fBase">, Retval<Bool, "result">) \
    F(method, drop, autoId, "Lets go of object, container and the children's data", BmBase_USE(drop), Optional<Variant, "force">, Retval<Bool, "result">) \
    BmBase_GET(F, dropContainer, Bool, "Lets go of the container") \
    F(method, dropObject, autoId, "Lets go of the current object", BmBase_USE(dropObject), Optional<Variant, "have2dropChildren">, Retval<Bool, "result">) \
    F(method, evalProperty, autoId, "Answers an N_VB# property", BmBase_USE(evalProperty), InOut<Text, "attributeName">, InOut<Text, "propName">, In<Variant, "value">, Retval<Variant, "result">) \
    BmBase_GET(F, firstObject, Bool, "The first object") \
    F(method, formEvent, autoId, "The hook for a form's event", BmBase_USE(formEvent), InOut<Dispatch, "fBase">, InOut<Text, "eventName">, In<Variant, "arg1">, Optional<Variant, "arg2">, Retval<Bool, "result">) \
    F(method, formNotify, autoId, "The hook for a form's notification", BmBase_USE(formNotify), InOut<Dispatch, "fBase">, InOut<Interface<BmNotify>, "eventData">, Retval<Bool, "result">) \
    BmBase_ATTR(F, getAttribute, Variant, "The attribute of the current object") \
    BmFacade_getAttributeAt(M) \
    BmBase_ATTR(F, getAttributeBeforeImage, Variant, "The value as read") \
    BmBase_ATTR(F, getAttributePrevious, Variant, "The value before the last set") \
    BmBase_ATTR(F, getAttributeStatus, Long, "The status of an attribute or method") \
    BmBase_ATTR(F, getAvg, Variant, "The average of an attribute") \
    BmBase_ATTR(F, getCount, Long, "The count of an attribute") \
    BmBase_ATTR(F, getFilterAttribute, Text, "The filter's restriction") \
    BmFacade_getIndex(M) \
    BmBase_ATTR(F, getMax, Variant, "The largest value of an attribute") \
    F(method, getMethodStatus, autoId, "The status of a method", BmBase_USE(getMethodStatus), InOut<Text, "methodName">, Retval<Long, "result">) \
    BmBase_ATTR(F, getMin, Variant, "The smallest value of an attribute") \
    F(method, getNode, autoId, "The business object of a node", BmBase_USE(getNode), InOut<Text, "name">, Retval<Dispatch, "result">) \
    F(method, getNodeByName, autoId, "A child by class", BmBase_USE(getNodeByName), InOut<Text, "TheClassname">, Optional<Variant, "name">, Retval<Dispatch, "result">) \
    F(method, getNodeByRef, autoId, "A child by reference", BmBase_USE(getNodeByRef), InOut<Text, "referenceName">, In<Variant, "TheClassname">, Optional<Variant, "name">, Retval<Dispatch, "result">) \
    BmBase_ATTR(F, getSum, Variant, "The sum of an attribute") \
    BmBase_GET(F, getmode, Long, "The mode") \
    F(method, handleGetContainerError, autoId, "A failed container resolution", BmBase_USE(handleGetContainerError), InOut<Long, "errNo">, Retval<Dispatch, "result">) \
    F(method, handleGetObjectError, autoId, "A failed object resolution", BmBase_USE(handleGetObjectError), InOut<Long, "errNo">, Retval<Dispatch, "result">) \
    F(method, hasAccess, autoId, "Whether the actions are allowed", BmBase_USE(hasAccess), InOut<Variant, "action">, Retval<Bool, "result">) \
    F(method, hasAttributeStatus, autoId, "Whether the status has any of the bits", BmBase_USE(hasAttributeStatus), InOut<Text, "attributeName">, In<Long, "attributeStatus">, Retval<Bool, "result">) \
    BmBase_GET(F, hasContainer, Bool, "Whether there is a container") \
    BmBase_GET(F, hasCurrentObject, Bool, "Whether there is a current object") \
    F(method, hasProperty, autoId, "Whether the attribute has the property", BmBase_USE(hasProperty), InOut<Text, "attributeName">, InOut<Text, "propName">, Retval<Bool, "result">) \
    BmBase_GET(F, inTransaction, Bool, "Whether the base has a master") \
    BmBase_ATTR(F, isAttributeChanged, Bool, "Whether the attribute changed") \
    BmBase_ATTR(F, isAttributeNull, Bool, "Whether the attribute is Null") \
    BmBase_GET(F, isContainerEmpty, Bool, "Whether the container is empty") \
    BmBase_GET(F, isContainerModified, Bool, "Whether the container changed") \
    BmBase_GET(F, isDeleted, Bool, "Whether the object is deleted") \
    BmBase_ATTR(F, isEnabled, Bool, "Whether the attribute is enabled") \
    BmBase_GET(F, isLocked, Bool, "Whether the object is locked") \
    BmBase_GET(F, isModified, Bool, "Whether the object is modified") \
    BmBase_GET(F, isNew, Bool, "Whether the object is new") \
    BmBase_ATTR(F, isValid, Bool, "Whether the attribute is valid") \
    F(method, lockObject, autoId, "Locks the object", BmBase_USE(lockObject), InOut<Text, "repairArg">, Retval<Long, "result">) \
    BmBase_GET(F, myParent, Dispatch, "The parent's business object, or the application") \
    F(method, newObject, autoId, "Makes a new object", BmBase_USE(newObject), Optional<Variant, "TheClassname">, Retval<Bool, "result">) \
    BmBase_GET(F, nextObject, Bool, "The next object") \
    F(method, noConfirm, autoId, "The clean-up after a failed confirm", BmBase_USE(noConfirm), In<Variant, "failedObject">, Retval<Bool, "result">) \
    BmBase_GET(F, popTransaction, Bool, "Confirms at the outermost level") \
    F(method, postRecurse, autoId, "Walks the tree children first", BmBase_USE(postRecurse), InOut<Text, "method">, InOut<Variant, "parameter">, Retval<Short, "result">) \
    BmBase_GET(F, preConfirm, Bool, "The check before a confirm") \
    F(method, preRecurse, autoId, "Walks the tree parents first", BmBase_USE(preRecurse), InOut<Text, "method">, InOut<Variant, "parameter">, Retval<Short, "result">) \
    BmBase_GET(F, previousObject, Bool, "The previous object") \
    BmBase_REPORT(F, reportError, "Reports an error") \
    BmBase_REPORT(F, reportInformation, "Reports an information") \
    BmBase_REPORT(F, reportWarning, "Reports a warning")
// The last stretch and the one part that uses P, for the five puts at its end; each follows the F
// entry of its get. Text and number values use put, the two object values, myMasterId and
// theParent, use putref. The group tokens pair up by type: the BmMaster from startTransactionGroup
// goes back to stopTransactionGroup, the BmSubMaster to stopSubTransactionGroup. Delete has a
// capital because delete is a C++ keyword. A type handed to BmBase_GET must contain no bare comma,
// or the preprocessor would split it into two arguments.
#define BmFacade_PART3(M, F, P) \
    BmBase_GET(F, startSubTransactionGroup, NamedObject<"BmSubMaster">, "Starts a sub-transaction group") \
    BmBase_GET(F, startTransactionGroup, NamedObject<"BmMaster">, "Opens or joins a transaction group") \
    BmBase_GET(F, traceText, Text, "The end of the base's trace lines") \
    BmBase_GET(F, unlockObject, Long, "Unlocks the object") \
    F(method, actionCall, autoId, "Runs an action", BmBase_USE(actionCall), InOut<Text, "action">) \
    F(method, addAttributeStatus, autoId, "Sets status bits", BmBase_USE(addAttributeStatus), InOut<Text, "attributeName">, InOut<Long, "attributeStatus">) \
    F(method, addMethodStatus, autoId, "Sets method status bits", BmBase_USE(addMethodStatus), InOut<Text, "methodName">, In<Long, "methodStatus">) \
    F(method, addNodeServer, autoId, "A node server in front", BmBase_USE(addNodeServer), In<Variant, "nodeServer">) \
    F(method, addOrderingAttribute, autoId, "Orders future containers", BmBase_USE(addOrderingAttribute), InOut<Text, "attributeName">, InOut<Bool, "ascend">) \
    F(method, addToTransaction, autoId, "Puts a business object into the transaction", BmBase_USE(addToTransaction), InOut<Dispatch, "bmObject">) \
    BmBase_DO(F, beginTransaction, "Makes the base a master") \
    BmBase_DO(F, checkMandatoryFields, "Marks mandatory attributes still Null") \
    BmBase_DO(F, clearError, "Clears the errors") \
    BmBase_DO(F, clearFilter, "Drops the filter") \
    BmBase_DO(F, clearOrdering, "Forgets the ordering") \
    BmBase_DO(F, containerAttached, "A container was attached") \
    F(method, deRegisterNotify, autoId, "Removes a form", BmBase_USE(deRegisterNotify), InOut<Dispatch, "Form">) \
    F(method, defineNodeByName, autoId, "Defines a child by class", BmBase_USE(defineNodeByName), InOut<Text, "nodeName">, InOut<Text, "parent">, InOut<Text, "className">, Optional<Variant, "name">) \
    F(method, defineNodeByRef, autoId, "Defines a child by reference", BmBase_USE(defineNodeByRef), InOut<Text, "nodeName">, InOut<Text, "parent">, InOut<Text, "referenceName">, Optional<Variant, "className">, Optional<Variant, "name">) \
    BmBase_DO(F, Delete, "Deletes the object") \
    BmBase_QUERY_DO(F, deleteQuery, "Deletes what is stored under the id") \
    F(method, disable, autoId, "Disables one or all attributes", BmBase_USE(disable), Optional<Variant, "attributeName">) \
    BmBase_DO(F, doCancel, "The cancel action") \
    BmBase_DO(F, doConfirm, "The confirm action") \
    BmBase_DO(F, doDelete, "The delete action") \
    BmBase_DO(F, doDropObject, "The drop action") \
    BmBase_DO(F, doEditObject, "The edit action") \
    F(method, doNewObject, autoId, "The new-object action", BmBase_USE(doNewObject), Optional<Variant, "TheClassname">) \
    F(method, doSelect, autoId, "Fills the container from a query", BmBase_USE(doSelect), InOut<Text, "selection">) \
    F(method, enable, autoId, "Enables one or all attributes", BmBase_USE(enable), Optional<Variant, "attributeName">) \
    BmBase_DO(F, getFilterObject, "The filter's first object") \
    BmBase_DO(F, getFilterResult, "The filter's result as the container") \
    BmBase_DO(F, getFilterTreeResult, "The tree select as the container") \
    F(method, handleAction, autoId, "Hands an action to the form base", BmBase_USE(handleAction), InOut<Dispatch, "fBase">, InOut<Dispatch, "aBmObject">, In<Variant, "action">) \
    BmBase_DO(F, handleNotifications, "Hands the collected events over") \
    F(method, handleRegisteredEvents, autoId, "The hook for registered events", BmBase_USE(handleRegisteredEvents), InOut<Short, "eventType">) \
    F(method, initNodeServer, autoId, "A new node server in front", BmBase_USE(initNodeServer), InOut<Text, "name">) \
    BmBase_DO(F, insert, "Inserts the new object") \
    F(method, notifyAttributeChange, autoId, "Collects one change", BmBase_USE(notifyAttributeChange), In<Short, "eventType">, InOut<Text, "attributeName">, Optional<Variant, "value">, Optional<Variant, "attributeStatus">) \
    F(method, notifyDirect, autoId, "Delivers a notification at once", BmBase_USE(notifyDirect), In<Short, "eventType">, Optional<Variant, "attributeName">, Optional<Variant, "value">, Optional<Variant, "attributeStatus">) \
    F(method, notifyLazy, autoId, "Collects event bits", BmBase_USE(notifyLazy), InOut<Short, "eventType">) \
    BmBase_DO(F, objectAttached, "An object was attached") \
    BmBase_DO(F, postCancel, "The clean-up after a cancel") \
    BmBase_DO(F, postConfirm, "The clean-up after a confirm") \
    BmBase_DO(F, pushTransaction, "Begins or nests a transaction") \
    F(method, registerNotify, autoId, "Registers a form", BmBase_USE(registerNotify), InOut<Dispatch, "Form">) \
    BmBase_QUERY_DO(F, retrieveContainerByContentIds, "The container of stored ids") \
    BmBase_QUERY_DO(F, retrieveContainerByQuery, "The container of a stored query") \
    F(method, setAttribute, autoId, "Writes an attribute", BmBase_USE(setAttribute), InOut<Text, "attributeName">, In<Variant, "value">, Optional<Variant, "refresh">) \
    F(method, setAttributeArray, autoId, "Sets attributes from an array", BmBase_USE(setAttributeArray), In<Variant, "values">, Optional<Variant, "nameArray">) \
    F(method, setAttributeNames, autoId, "Fixes the attribute ids", BmBase_USE(setAttributeNames), In<Variant, "attributeNames">) \
    F(method, setAttributeStatus, autoId, "Sets an attribute's status", BmBase_USE(setAttributeStatus), InOut<Text, "attributeName">, In<Long, "attributeStatus">) \
    F(method, setBmAttribute, autoId, "A form writes an attribute", BmBase_USE(setBmAttribute), InOut<Text, "attributeName">, In<Variant, "value">, Optional<Variant, "refresh">) \
    F(method, setBmObjectAttribute, autoId, "setBmAttribute of another object", BmBase_USE(setBmObjectAttribute), InOut<Dispatch, "aBmObject">, InOut<Text, "attributeName">, In<Variant, "value">, Optional<Variant, "refresh">) \
    BmFacade_setFilterMode(M, F) \
    BmBase_ATTR_DO(F, setInvalid, "Makes the attribute invalid") \
    F(method, setSubsidiary, autoId, "Sets the subsidiary restriction", BmBase_USE(setSubsidiary), InOut<Text, "subsidiary">) \
    BmBase_ATTR_DO(F, setValid, "Makes the attribute valid") \
    F(method, stopSubTransactionGroup, autoId, "Lets go of a sub-group token", BmBase_USE(stopSubTransactionGroup), InOut<NamedObject<"BmSubMaster">, "obj">) \
    F(method, stopTransactionGroup, autoId, "Lets go of a group token", BmBase_USE(stopTransactionGroup), InOut<NamedObject<"BmMaster">, "obj">) \
    BmBase_QUERY_DO(F, storeContentIds, "Stores the ids of the container's objects") \
    BmBase_QUERY_DO(F, storeQuery, "Stores the container's query") \
    F(method, subAttributeStatus, autoId, "Clears status bits", BmBase_USE(subAttributeStatus), InOut<Text, "attributeName">, InOut<Long, "attributeStatus">) \
    F(method, subMethodStatus, autoId, "Clears method status bits", BmBase_USE(subMethodStatus), InOut<Text, "methodName">, In<Long, "methodStatus">) \
    F(method, userNotify, autoId, "The hook for a user event", BmBase_USE(userNotify), InOut<Dispatch, "fBase">, InOut<Interface<BmNotify>, "eventData">) \
    F(get, myClassName, autoId, "The object server's class", BmBase_USE(myClassName), Retval<Text, "value">) \
    P(put, myClassName, autoId, "The object server's class", BmBase_USE(myClassName), InOut<Text, "value">) \
    F(get, myMasterId, autoId, "The transaction master", BmBase_USE(myMasterId), Retval<NamedObject<"BmBase">, "value">) \
    P(putref, myMasterId, autoId, "The transaction master", BmBase_USE(myMasterId), InOut<NamedObject<"BmBase">, "value">) \
    F(get, myName, autoId, "The base's name in the tree", BmBase_USE(myName), Retval<Text, "value">) \
    P(put, myName, autoId, "The base's name in the tree", BmBase_USE(myName), InOut<Text, "value">) \
    F(get, registerCount, autoId, "Forms registered here and below", BmBase_USE(registerCount), Retval<Short, "value">) \
    P(put, registerCount, autoId, "Forms registered here and below", BmBase_USE(registerCount), InOut<Short, "value">) \
    F(get, theParent, autoId, "The parent base", BmBase_USE(theParent), Retval<NamedObject<"BmBase">, "value">) \
    P(putref, theParent, autoId, "The parent base", BmBase_USE(theParent), InOut<NamedObject<"BmBase">, "value">)

// The facades' init members differ only in how the last two arguments arrive, so the tag templates
// themselves are macro arguments. With In and Optional, as for BmDefault, the entry holds
// In<Variant, "aReference"> and Optional<Variant, "aClassName">; BmBrowse passes InOut and
// OptionalInOut, BmLogin InOut and Optional. #Class turns the facade's name into a literal that
// joins the one behind it, so BmLogin gives "BmLogin::init". Class must be the plain name, since
// it is used for nothing but this text.
#define BmFacade_init(M, Class, ReferenceTag, ClassNameTag) \
    M(method, init, autoId, "Initialises the inner base with the facade", QYX_BM_USE(#Class "::init"), \
      InOut<Dispatch, "parent">, ReferenceTag<Variant, "aReference">, ClassNameTag<Variant, "aClassName">, \
      Retval<Bool, "result">)

// The default business object.
#define BmDefault_LIST(M, F, P) \
    BmFacade_myBmBase(M) \
    BmFacade_init(M, BmDefault, In, Optional) \
    BmFacade_setters(M) \
    BmFacade_PART1(M, F, P) \
    BmFacade_checkAccess(M, F) \
    BmFacade_PART2(M, F, P) \
    BmFacade_setMaster(M, F) \
    BmFacade_PART3(M, F, P)

// The browse object: it never joins a transaction.
#define BmBrowse_LIST(M, F, P) \
    BmFacade_myBmBase(M) \
    BmFacade_init(M, BmBrowse, InOut, OptionalInOut) \
    BmFacade_setters(M) \
    M(method, setMaster, autoId, "Refuses every transaction", QYX_BM_USE("BmBrowse::setMaster"), \
      In<Variant, "theMaster">, Retval<Bool, "result">) \
    BmFacade_PART1(M, F, P) \
    BmFacade_checkAccess(M, F) \
    BmFacade_PART2(M, F, P) \
    BmFacade_PART3(M, F, P)

// The login object over NFwLogin, with its five login values.
#define BmLogin_VALUE_GET(M, name) \
    M(get, name, autoId, "A login value", QYX_BM_USE("BmLogin::" #name), Retval<Text, "value">)
// The new value comes by reference, as in the P entries, but this is an M entry because the five
// login values belong to the facade and not to its inner base. The argument is used twice, as the
// member's name and, through #name, in the text: user becomes the member user and "BmLogin::user".
// The get of the same value carries the same text, so the two are told apart by their first
// argument and not by it.
#define BmLogin_VALUE_PUT(M, name) \
    M(put, name, autoId, "A login value", QYX_BM_USE("BmLogin::" #name), InOut<Text, "value">)
// Leaves out BmFacade_checkAccess, so PART2 follows PART1 directly and the facade's own
// checkAccess, near the front, is the single entry of that name. That one has no Retval: its
// caller learns nothing but the HRESULT. The five gets come before the five puts, both in the
// order user, role, company, client, subsidiary. These ten entries are what the list has beyond
// the default facade's; a further login value needs both a GET and a PUT line.
#define BmLogin_LIST(M, F, P) \
    BmFacade_myBmBase(M) \
    M(method, checkAccess, autoId, "Grants nothing", QYX_BM_USE("BmLogin::checkAccess"), InOut<Text, "resource">) \
    BmLogin_VALUE_GET(M, user) BmLogin_VALUE_GET(M, role) BmLogin_VALUE_GET(M, company) \
    BmLogin_VALUE_GET(M, client) BmLogin_VALUE_GET(M, subsidiary) \
    BmLogin_VALUE_PUT(M, user) BmLogin_VALUE_PUT(M, role) BmLogin_VALUE_PUT(M, company) \
    BmLogin_VALUE_PUT(M, client) BmLogin_VALUE_PUT(M, subsidiary) \
    BmFacade_init(M, BmLogin, InOut, Optional) \
    BmFacade_setters(M) \
    BmFacade_PART1(M, F, P) \
    BmFacade_PART2(M, F, P) \
    BmFacade_setMaster(M, F) \
    BmFacade_PART3(M, F, P)

// Gives all three roles to one macro, because QYX_BIZLAYER_INTERFACE takes a list with a single
// parameter and a declaration looks alike for own and forwarded members. Code that must tell them
// apart, say to write forwarding bodies, expands BmDefault_LIST with three macros instead. M meets
// the entries in list order. COM treats an interface published under an IID as fixed, so adding,
// dropping or moving an entry in a shared part touches three interfaces and calls for new IIDs.
#define BmDefault_MEMBERS(M) BmDefault_LIST(M, M, M)
// As many entries as BmDefault has, with one exchanged: the refusing setMaster stands before
// PART1, and the forwarded one between PART2 and PART3 is absent. Code that relies on a member's
// place in one facade can therefore not assume the same place in the other.
#define BmBrowse_MEMBERS(M) BmBrowse_LIST(M, M, M)
// Ten entries more than BmDefault, the gets and puts of the login values. They stand ahead of
// init, so init and the shared members after it come later here than in the other two lists.
#define BmLogin_MEMBERS(M) BmLogin_LIST(M, M, M)
// clang-format on

QYX_BIZLAYER_INTERFACE(BmDefault, BmDefault_MEMBERS, IID_BmDefault, "The default business object")
QYX_BIZLAYER_INTERFACE(BmBrowse, BmBrowse_MEMBERS, IID_BmBrowse, "A business object for browsing")
QYX_BIZLAYER_INTERFACE(BmLogin, BmLogin_MEMBERS, IID_BmLogin, "The login object")

#undef QYX_BM_USE

}  // namespace qyx::bizlayer
