/*
 * Implements the two container elements that keep child lists of their own: the root with classes,
 * domains and clusters, and the cluster with its members. The body classes route a child to a list
 * by its kind and leave other kinds to the base class. The handle classes reach the same lists
 * through readBody for reading and writeBody for changing. getChildList links the lists into one
 * walk, each successful call naming the kind to ask for next.
 */
#include "dictionary/root_elements.h"

#include "dictionary/class_elements.h"
#include "dictionary/domain_elements.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDdRootI, NDdDictI, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdRoot, NDdDict, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdClusterI, NDdDictI, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdCluster, NDdDict, 0xFFFF)

// Root

NDdDictRef NDdRootI::findChild(std::string_view name, int kind, int flag)
{
    switch (kind) {
    case DD_KIND_QYX: return findInList(classes, name, flag);
    case DD_KIND_DOM: return findInList(domains, name, flag);
    case DD_KIND_CLUSTER: return findInList(clusters, name, flag);
    default: return NDdDictI::findChild(name, kind, flag);
    }
}

int NDdRootI::addChild(const NDdDictRef& child, int flag)
{
    if (child.isEmpty()) return 0;
    const int kind = child->getKind();
    switch (kind) {
    case DD_KIND_QYX: return addToList(classes, child, flag);
    case DD_KIND_DOM: return addToList(domains, child, flag);
    case DD_KIND_CLUSTER: return addToList(clusters, child, flag);
    default:
        // Classes are kind 3 and clusters kind 7, and 3, 6 and 7 have cases above, so this refuses
        // exactly 4 and 5 instead of passing them to the base.
        if (kind >= DD_KIND_QYX && kind <= DD_KIND_CLUSTER) return 0;  // attributes and references
        return NDdDictI::addChild(child, flag);
    }
}

int NDdRootI::getChildList(int kind, NDdElemIter& list, int& nextKind)
{
    switch (kind) {
    case DD_KIND_QYX:
        list = classes;
        nextKind = DD_KIND_DOM;
        return 1;
    case DD_KIND_DOM:
        list = domains;
        nextKind = DD_KIND_CLUSTER;
        return 1;
    case DD_KIND_CLUSTER:
        list = clusters;
        nextKind = DD_KIND_WALK;
        return 1;
    default: {
        const int result = NDdDictI::getChildList(kind, list, nextKind);
        // The base gives DD_KIND_WALK when its own lists are done. Replacing that with DD_KIND_QYX
        // carries the walk on through classes, domains and clusters, and the cluster case gives
        // DD_KIND_WALK to end it.
        if (result && nextKind == DD_KIND_WALK) nextKind = DD_KIND_QYX;
        return result;
    }
    }
}

void NDdRootI::releaseRefs()
{
    NDdDictI::releaseRefs();
    releaseDefinedHere(domains);
    releaseDefinedHere(clusters);
    releaseDefinedHere(classes);
}

NDdElemIterT<NDdDom> NDdRoot::getDomains() { return readBody()->domains; }
NDdElemIterT<NDdQyx> NDdRoot::getClasses() { return readBody()->classes; }
NDdClusterIter NDdRoot::getClusters() { return readBody()->clusters; }
NDdDictRefT<NDdDom> NDdRoot::findDomain(std::string_view name) { return readBody()->domains.find(name); }
NDdDictRefT<NDdQyx> NDdRoot::findClass(std::string_view name) { return readBody()->classes.find(name); }
NDdClusterRef NDdRoot::findCluster(std::string_view name) { return readBody()->clusters.find(name); }

int NDdRoot::addDomain(const NDdDictRef& domain)
{
    // Unlike addChild, this does not look at the element's kind, so the caller must pass a domain.
    // The result is 0 when there is no body to write to.
    NDdRootI* b = writeBody();
    return b ? b->domains.add(domain, 0) : 0;
}

int NDdRoot::addClass(const NDdDictRef& cls)
{
    NDdRootI* b = writeBody();
    return b ? b->classes.add(cls, 0) : 0;
}

int NDdRoot::addCluster(const NDdDictRef& cluster)
{
    NDdRootI* b = writeBody();
    return b ? b->clusters.add(cluster, 0) : 0;
}

// Cluster

NDdDictRef NDdClusterI::findChild(std::string_view name, int kind, int flag)
{
    if (kind == DD_KIND_CLUSTER_MEMBER) return findInList(members, name, flag);
    return NDdDictI::findChild(name, kind, flag);
}

int NDdClusterI::addChild(const NDdDictRef& child, int flag)
{
    // An empty child fails the first test and goes to the base, so getKind is not called on it
    // here.
    if (child && child->getKind() == DD_KIND_CLUSTER_MEMBER) return addToList(members, child, flag);
    return NDdDictI::addChild(child, flag);
}

int NDdClusterI::getChildList(int kind, NDdElemIter& list, int& nextKind)
{
    if (kind == DD_KIND_CLUSTER_MEMBER) {
        list = members;
        nextKind = DD_KIND_WALK;
        return 1;
    }
    const int result = NDdDictI::getChildList(kind, list, nextKind);
    if (result && nextKind == DD_KIND_WALK) nextKind = DD_KIND_CLUSTER_MEMBER;
    return result;
}

NDdElemIter NDdCluster::getMembers() { return readBody()->members; }
NDdDictRef NDdCluster::findMember(std::string_view name) { return readBody()->members.find(name); }

void NDdCluster::setMembers(const NDdElemIter& list)
{
    // Does nothing when there is no body to write to; addMember answers that case with 0.
    if (NDdClusterI* b = writeBody()) b->members = list;
}

int NDdCluster::addMember(const NDdDictRef& member)
{
    NDdClusterI* b = writeBody();
    return b ? b->members.add(member, 0) : 0;
}
