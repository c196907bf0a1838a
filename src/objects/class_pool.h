// The class pool of a session: the persistent classes the session has met,
// each with its class descriptor, the prototype business object from which
// the class's objects are made, and the names of the classes that embed it.
// A class is loaded on first use: its descriptor is built from the data
// dictionary, or by the command function registered under the class name for
// a class the object server implements itself. The position of a class in
// the pool is its index, which its descriptor keeps as its class id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/typed_collections.h"
#include "metadata/cl_desc.h"
#include "metadata/session_services.h"
#include "objects/bw_class.h"

class NBwClPoolElt : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBwClPoolElt)
public:
    explicit NBwClPoolElt(std::string name) : className(std::move(name)) {}

    // The class name as asked for; a view combination is "A|B".
    std::string className;
    // Empty until the class is loaded.
    SPtr<NBwClDesc> descriptor;
    SPtr<NBwClass> prototype;
    // The classes with an embedded reference to this class, each once, in
    // the order found.
    std::vector<std::string> embedderNames;
};

class NBwClPool : public NBaObject, public NBwClPoolLink {
    QYX_DECLARE_RUNTIME_CLASS(NBwClPool)
public:
    // Modes of findOrAdd.
    static constexpr std::int32_t findOnly = 1;  // an existing element is never loaded
    static constexpr std::int32_t findLoaded = 2;

    // The pool of the session; the session's getClassPool answers this pool.
    explicit NBwClPool(NBwSessionLink* session);
    NBwClPool(const NBwClPool&) = delete;
    NBwClPool& operator=(const NBwClPool&) = delete;
    ~NBwClPool() override;

    // The loaded descriptor slot of the class; a repeated name is answered
    // from the last lookup without a search. A failed load raises before the
    // last lookup is replaced.
    SPtr<NBwClDesc>& getClassDescriptorSlot(const std::string& className);
    // The element of the name (the first one, names compared byte-wise),
    // appended and loaded when there is none; an existing element without
    // descriptor is loaded in mode 2 only. index receives its position.
    SPtr<NBwClDesc>& findOrAdd(const std::string& className, std::int32_t& index, std::int32_t mode);
    // The descriptor slot of the element, loaded first when empty.
    SPtr<NBwClDesc>& getDescriptorAt(std::int32_t index);
    // An empty operation, called by the descriptor's automation class.
    void doNothing() {}

    std::int32_t getSize() const noexcept { return elements.GetSize(); }
    NBwClPoolElt& getElement(std::int32_t index) const;

    // ---- NBwClPoolLink ----
    std::string getClassName(std::int32_t index) override;
    void addClass(const std::string& className) override;
    SPtr<NBwClDesc> getClassDescriptor(const std::string& className) override;
    SPtr<NBwClDesc> findLoadedDescriptor(const std::string& className) override;
    std::int32_t addDescriptor(const SPtr<NBwClDesc>& descriptor) override;
    // Takes the registration of addDescriptor at the index out again: the
    // entry keeps its place (later class ids stay) but holds no descriptor
    // and no longer answers to the name.
    void dropDescriptor(std::int32_t index);
    void addEmbedder(const std::string& className, const std::string& embedderName) override;
    std::vector<std::string> getEmbedderNames(const std::string& className) override;
    void newObject(std::int32_t index, SPtr<NBwClass>& object, const SPtr<NBwClassData>& data) override;

private:
    // Fills the element's descriptor and prototype (see the file comment).
    void loadClass(const std::string& className, std::int32_t index, NBwClPoolElt& element);
    // The access check of a class loaded from the dictionary or a command
    // function, by the session core (a session of another kind checks
    // nothing).
    void checkAccess(const SPtr<NBwClDesc>& descriptor);
    std::int32_t append(const std::string& className);

    NBwSessionLink* session;
    NCoPtrArrayNBwClPoolElt elements;
    std::string lastName;
    SPtr<NBwClDesc>* lastDescriptor = nullptr;
};
