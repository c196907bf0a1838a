// VxDataFilter's tree select: the objects of the filter's class with
// conditions on related classes. The client's array lists filters and the
// references that lead from one filter's class to the next as a pre-order
// path; the tree built from it loses the filters that restrict nothing,
// and every remaining filter's class is joined to its parent filter's
// class along the reference, with the filter's own restrictions.
#include <string>

#include "automation/bstr.h"
#include "automation/object.h"
#include "automation/variant.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/attr_info.h"
#include "metadata/where_tree.h"
#include "objects/session.h"
#include "server/data_container.h"
#include "server/data_filter.h"
#include "server/descriptor_support.h"
#include "server/reference_descriptor.h"

namespace qyx::server {

namespace {

using Member = IVxDataFilterMember;
using Node = FilterTreeNode;

// The first two values are compared directly with the node kinds parseTreeElement returns, so they
// must stay equal to kindFilter and kindReference.
constexpr std::int32_t expectFilter = 1;
constexpr std::int32_t expectReference = 2;
constexpr std::int32_t expectEither = 3;

// The link of the node's parent that holds the node.
std::unique_ptr<Node>& linkOf(Node& node)
{
    // The node must have a parent, which excludes the root. Only a branch uses nextSibling; under
    // a filter or a reference the node is in firstChild.
    Node& parent = *node.parent;
    return parent.firstChild.get() == &node ? parent.firstChild : parent.nextSibling;
}

// The reference's owner class, with its target and pair indexes resolved
// through the class pool when they are not yet.
SPtr<NBwClDesc> resolvedOwner(NBwRefDesc& reference)
{
    SPtr<NBwClDesc> owner;
    reference.getOwnerDesc(owner);
    // Callers use getTarget() right after this call and rely on it being set.
    if (reference.getTarget() == nullptr) reference.resolveTarget(*owner);
    return owner;
}

}  // namespace

std::int32_t VxDataFilter::parseTreeElement(std::int32_t expected, const VARIANT& element, VxDataFilter*& filter,
                                            VxReferenceDescriptor*& reference)
{
    filter = nullptr;
    reference = nullptr;
    // Other variant types and a null object are refused before the pointer is used.
    if (element.vt != VT_DISPATCH || element.pdispVal == nullptr) raiseError(VxMsgBadObject, "1");
    // The array keeps the object alive: the reference the recognition
    // added goes back at once.
    if (expected != expectReference) {
        if (VxDataFilter* own = automation::ownObject<VxDataFilter>(element.pdispVal)) {
            own->Release();
            filter = own;
            return Node::kindFilter;
        }
    }
    if (expected != expectFilter) {
        if (VxReferenceDescriptor* own = automation::ownObject<VxReferenceDescriptor>(element.pdispVal)) {
            own->Release();
            reference = own;
            return Node::kindReference;
        }
    }
    raiseError(VxMsgBadObject, "1");
}

// Turns the array into nodes under root. For A, r1, B, A, r2, C the first three elements give A
// the child r1 with B below it. The second A puts a branch under A, with r1 moved to its
// nextSibling, and r2 with C becomes the branch's firstChild. A filter thus has a single child
// link, however many references leave it.
void VxDataFilter::buildTree(SAFEARRAY& tree, FilterTreeNode& root)
{
    const std::uint32_t count = descriptor_support::shapeOf(tree).count;
    if (count == 0) raiseError(VxMsgBadObject, "1");
    const descriptor_support::ElementAccess elements(tree);
    VxDataFilter* filter = nullptr;
    VxReferenceDescriptor* reference = nullptr;
    parseTreeElement(expectFilter, elements.at<VARIANT>(0), filter, reference);
    // The query selects objects of this filter's class, so the path has to start here.
    if (filter != this) raiseError(VxMsgBadObject, "1");
    root.kind = Node::kindFilter;
    root.filter = this;

    Node* current = &root;
    std::int32_t expected = expectReference;
    for (std::uint32_t at = 1; at < count; ++at) {
        const std::int32_t found = parseTreeElement(expected, elements.at<VARIANT>(at), filter, reference);
        if (expected != expectEither && found != expected) raiseError(VxMsgBadObject, "1");
        if (found == Node::kindReference) {
            // Checked before the index moves on, since a reference needs the filter after it.
            if (at + 1 == count) raiseError(VxMsgBadObject, "1");
            // The filter whose subtree this is: the current node's own, or
            // that of the branch's filter.
            VxDataFilter& parentFilter =
                current->kind == Node::kindBranch ? *current->parent->filter : *current->filter;
            auto referenceNode = std::make_unique<Node>();
            referenceNode->kind = Node::kindReference;
            referenceNode->parent = current;
            referenceNode->reference = reference;
            // Kept aside because the next parseTreeElement call sets reference to null.
            VxReferenceDescriptor* leading = reference;
            // Takes the filter together with its reference, so one turn of the loop uses two
            // elements.
            parseTreeElement(expectFilter, elements.at<VARIANT>(++at), filter, reference);
            if (&filter->session() != &session()) raiseError(VxMsgDifferentSessions, "VxDataFilter::getTreeSelect");
            // A reference joins only the classes it names: its owner (or a
            // class derived from it) above, its target (or one derived from
            // it) below.
            NBwRefDesc& described = *leading->referenceDescriptor();
            // Must come before the class checks, which read the target that this call resolves.
            const SPtr<NBwClDesc> owner = resolvedOwner(described);
            if (!parentFilter.descriptor_->isKindOf(owner->getClassId()) ||
                !filter->descriptor_->isKindOf(described.getTarget()->getClassId()))
                raiseError(VxMsgBadObject, "1");
            auto filterNode = std::make_unique<Node>();
            filterNode->kind = Node::kindFilter;
            filterNode->parent = referenceNode.get();
            filterNode->filter = filter;
            // Taken before the move; the node keeps its address when its owner changes.
            Node* reached = filterNode.get();
            referenceNode->firstChild = std::move(filterNode);
            current->firstChild = std::move(referenceNode);
            current = reached;
            expected = expectEither;
            continue;
        }
        // Back up to an ancestor filter, which gets a further branch.
        Node* ancestor = current->parent;
        // The search starts above the current node and compares objects, not classes. A filter
        // listed more than once is found at its nearest place above.
        while (ancestor != nullptr && !(ancestor->kind == Node::kindFilter && ancestor->filter == filter))
            ancestor = ancestor->parent;
        if (ancestor == nullptr) raiseError(VxMsgBadObject, "1");
        auto branch = std::make_unique<Node>();
        branch->kind = Node::kindBranch;
        branch->parent = ancestor;
        // The whole former subtree moves under the branch. Its parent pointer has to follow,
        // because the search above and linkOf both climb by parent.
        branch->nextSibling = std::move(ancestor->firstChild);
        if (branch->nextSibling) branch->nextSibling->parent = branch.get();
        current = branch.get();
        ancestor->firstChild = std::move(branch);
        // An array that ends here leaves the branch's firstChild null; pruneTree counts that side
        // as gone and addTreeRestrictions passes over it.
        expected = expectReference;
    }
}

// Tells pruneTree whether the filter can be left out of the join: 0 as soon as one restriction
// counts, 1 when none does.
std::int32_t VxDataFilter::isEmpty() const
{
    // A selection counts without a look at what it contains.
    if (selection_) return 0;
    for (std::int32_t index = 0; index < descriptor_->getAttrCount(); ++index) {
        if (state(index) == stateEmpty) continue;
        const SPtr<NBwAttrInfo> attribute = descriptor_->getAttrInfo(index);
        if (!attribute->getRefPath().empty()) continue;
        if (attribute->isPersistent()) return 0;
        const std::string& name = attribute->getName();
        if (name == "classid" && descriptor_->getHasClassId()) return 0;
        // The subsidiary attributes are not stored, yet a value in them still marks the filter as
        // restricting.
        if (name == "subsidiaryid" && core().hasSubsidiaryIds(*descriptor_) != 0) return 0;
        if (name == "subsidiarygroupid") return 0;
    }
    return 1;
}

// Works from the leaves up. An answer of 1 means the subtree is gone and, except for the root, the
// node itself is destroyed, so the caller must not touch it again. An answer of 0 means something
// below or in the node still restricts.
std::int32_t VxDataFilter::pruneTree(FilterTreeNode* node)
{
    if (node == nullptr) return 1;
    switch (node->kind) {
    case Node::kindBranch: {
        // Both sides are pruned before either answer is tested, so that one side's result does not
        // leave the other unpruned.
        const std::int32_t siblingsGone = pruneTree(node->nextSibling.get());
        const std::int32_t childGone = pruneTree(node->firstChild.get());
        if (siblingsGone == 1 && childGone == 1) {
            linkOf(*node).reset();
            return 1;
        }
        if (siblingsGone == 1 || childGone == 1) {
            // The side that remains takes the branch's place; the branch
            // goes with the link's old value.
            std::unique_ptr<Node> remaining = std::move(childGone == 1 ? node->nextSibling : node->firstChild);
            // Has to happen before the next assignment, which destroys the branch and with it
            // node->parent. With r1 and B gone and r2 and C kept, A's firstChild becomes r2
            // directly.
            remaining->parent = node->parent;
            linkOf(*node) = std::move(remaining);
        }
        return 0;
    }
    case Node::kindFilter: {
        // A filter without restrictions stays when something below it remains, since its class
        // links that part to the classes above.
        if (pruneTree(node->firstChild.get()) == 0) return 0;
        if (node->filter->isEmpty() == 0) return 0;
        QYX_TRACE(3, "Removal of filter node: " << node->filter->descriptor_->getName());
        // The root is a local of getTreeSelect and has no link to clear; for it only the answer
        // matters.
        if (node->parent != nullptr) node->parent->firstChild.reset();
        return 1;
    }
    case Node::kindReference:
        if (pruneTree(node->firstChild.get()) == 0) return 0;
        linkOf(*node).reset();
        return 1;
    default: return 0;
    }
}

// Walks down one line of the tree in a loop and calls itself only for the other side of a branch.
// The parameter current is the filter whose class the next reference starts from.
void VxDataFilter::addTreeRestrictions(VxDataFilter* current, FilterTreeNode* node, NBaSelInfo& query)
{
    while (node != nullptr) {
        if (node->parent == nullptr) {
            // The root's class is already the query's main element, so it gets restrictions but no
            // new element and no join.
            current->addRestrictions(query, query.findFromElt(current->descriptor_.get(), 0));
            node = node->firstChild.get();
            continue;
        }
        switch (node->kind) {
        case Node::kindBranch:
            // The sibling side holds the references listed earlier, so their elements enter the
            // query first. The call has its own copy of current, and this level goes on from the
            // same filter.
            addTreeRestrictions(current, node->nextSibling.get(), query);
            node = node->firstChild.get();
            break;
        case Node::kindFilter:
            current = node->filter;
            node = node->firstChild.get();
            break;
        case Node::kindReference: {
            // A reference node has a filter below it: buildTree adds the two together and
            // pruneTree removes the reference once its filter is gone.
            VxDataFilter* child = node->firstChild->filter;
            // A new element, and so a new alias, for every reference.
            NBaSelFromElt* element = query.addFromElt(child->descriptor_, NBaSelFromElt::kindQuery);
            child->addRestrictions(query, element);
            addReferenceJoin(*current, *node->reference->referenceDescriptor(), query, element);
            current = child;
            // Steps over the child's own node, whose restrictions were added just above.
            node = node->firstChild->firstChild.get();
            break;
        }
        default: return;
        }
    }
}

void VxDataFilter::addReferenceJoin(VxDataFilter& parent, NBwRefDesc& reference, NBaSelInfo& query,
                                    NBaSelFromElt* element)
{
    // Called for its effect on the reference; the owner it returns is not needed.
    resolvedOwner(reference);
    NBwClDesc& target = *reference.getTarget();
    NBaSelFromElt* parentElement = query.findFromElt(parent.descriptor_.get(), 0);
    if (parentElement == nullptr) raiseError(VxMsgBadObject, "1");
    for (std::int32_t pair = 0; pair < reference.getPairCount(); ++pair) {
        const SPtr<NBwAttrInfo> from = parent.descriptor_->getAttrInfo(reference.getRefSrcAttrId(pair));
        const SPtr<NBwAttrInfo> to = target.getAttrInfo(reference.getRefDstAttrId(pair));
        // A pair can be compared only when both attributes have a column.
        if (!from->isPersistent() || !to->isPersistent()) continue;
        query.addCondition(selKindAnd,
                           std::make_unique<NBaSelCompare>(
                               selOpEqual, std::make_unique<NBaSelAttrExpr>(parentElement->getAttrNode(from, -1)),
                               std::make_unique<NBaSelAttrExpr>(element->getAttrNode(to, -1)), 0));
    }
}

HRESULT VxDataFilter::getTreeSelect(VARIANT tree, VARIANT strSelect, IVxDataContainer** result)
{
    return framed(Member::getTreeSelect, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        *result = nullptr;
        SAFEARRAY* elements = descriptor_support::arrayOf(tree, VT_VARIANT);
        if (elements == nullptr) return reportStatus(VxMsgBadObject, "1");
        Node root;
        buildTree(*elements, root);

        // Automation passes an omitted optional argument as VT_ERROR; the error code itself is not
        // looked at.
        const bool noText = strSelect.vt == VT_ERROR;
        SPtr<NBwCont> container;
        // Pruning runs only without a text. With one, the tree keeps its empty filters and their
        // classes stay joined. When everything is pruned, no join is left and the plain query does
        // the work; otherwise the walk below uses the tree as pruned.
        if (noText && pruneTree(&root) == 1) {
            runSelect(&container, nullptr, nullptr);
            *result = new VxDataContainer(session(), container);
            return S_OK;
        }
        const SPtr<NBaSelInfo> query(new NBaSelInfo(descriptor_, VxNonStandardSelect, 1, 0));
        addTreeRestrictions(this, &root, *query);
        if (noText) {
            QYX_TRACE(5, "No additional string in treeSelect.");
        } else {
            const VARIANT* text = followVariantReferences(&strSelect);
            if (text == nullptr || text->vt != VT_BSTR) return reportStatus(VxMsgBadObject, "2");
            const std::string where = utf8FromBstr(text->bstrVal);
            QYX_TRACE(5, "Additional string in treeSelect: " << where);
            // The text is added after the tree's elements and conditions are in the query.
            if (query->addWhereText(*descriptor_, where) != 0) return failWithNewestStatus();
        }
        query->addOrderBy(*descriptor_, orderBy_.get());
        // Distinct unless the client turned it off, because a join repeats an object for each
        // related row that matches: one object with three matching rows would come three times.
        query->setDistinctMode(distinct_ == distinctFalse ? NBaSelInfo::distinctPlain : NBaSelInfo::distinctDistinct);
        if (selectPooled(query, container) < 0) return failWithNewestStatus();
        *result = new VxDataContainer(session(), container);
        return S_OK;
    });
}

}  // namespace qyx::server
