// The dictionary root (kind 1), the outermost scope with its domain, class
// and cluster lists, and cluster elements (kind 7).
#pragma once

#include <string_view>

#include "dictionary/dict.h"

class NDdRoot;
class NDdCluster;
class NDdQyx;
class NDdDom;

using NDdRootRef = NDdDictRefT<NDdRoot>;
using NDdClusterRef = NDdDictRefT<NDdCluster>;
using NDdClusterIter = NDdElemIterT<NDdCluster>;

class NDdRootI : public NDdDictI {
    QYX_DECLARE_RUNTIME_CLASS(NDdRootI)
public:
    NDdRootI() noexcept = default;
    NDdRootI(const NDdRootI&) = delete;
    NDdRootI& operator=(const NDdRootI&) = delete;

    // Kind 3 classes, 6 domains, 7 clusters; attributes and references are
    // refused; other kinds go to the base.
    NDdDictRef findChild(std::string_view name, int kind, int flag) override;
    int addChild(const NDdDictRef& child, int flag) override;
    // Walk: properties, classes, domains, clusters, end.
    int getChildList(int kind, NDdElemIter& list, int& nextKind) override;
    // The base's release, then every domain, cluster and class defined here
    // releases its references; the lists stay.
    void releaseRefs() override;
    int getKind() const noexcept override { return DD_KIND_ROOT; }

    NDdElemIter domains;
    NDdElemIter classes;
    NDdElemIter clusters;
};

class NDdRoot : public NDdHandle<NDdRoot, NDdRootI, DD_KIND_ROOT> {
    QYX_DECLARE_RUNTIME_CLASS(NDdRoot)
public:
    using NDdHandle::NDdHandle;

    NDdElemIterT<NDdDom> getDomains();
    NDdElemIterT<NDdQyx> getClasses();
    NDdClusterIter getClusters();
    NDdDictRefT<NDdDom> findDomain(std::string_view name);
    NDdDictRefT<NDdQyx> findClass(std::string_view name);
    NDdClusterRef findCluster(std::string_view name);
    int addDomain(const NDdDictRef& domain);
    int addClass(const NDdDictRef& cls);
    int addCluster(const NDdDictRef& cluster);
};

class NDdClusterI : public NDdDictI {
    QYX_DECLARE_RUNTIME_CLASS(NDdClusterI)
public:
    NDdClusterI() noexcept = default;
    NDdClusterI(const NDdClusterI&) = delete;
    NDdClusterI& operator=(const NDdClusterI&) = delete;

    // Kind 9 members; every other kind goes to the base.
    NDdDictRef findChild(std::string_view name, int kind, int flag) override;
    int addChild(const NDdDictRef& child, int flag) override;
    // Walk: properties, members, end.
    int getChildList(int kind, NDdElemIter& list, int& nextKind) override;
    int getKind() const noexcept override { return DD_KIND_CLUSTER; }

    NDdElemIter members;
};

class NDdCluster : public NDdHandle<NDdCluster, NDdClusterI, DD_KIND_CLUSTER> {
    QYX_DECLARE_RUNTIME_CLASS(NDdCluster)
public:
    using NDdHandle::NDdHandle;

    NDdElemIter getMembers();
    NDdDictRef findMember(std::string_view name);
    void setMembers(const NDdElemIter& list);
    int addMember(const NDdDictRef& member);
};
