// The dictionary manager: the one dictionary root of the process, parses of
// dictionary texts from memory and from files, the open dictionary file from
// which elements declared with a source offset are resolved on first use,
// and the message text with the error listings of the parses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/element_factory.h"

class NDdManager : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NDdManager)
public:
    NDdManager(const NDdManager&) = delete;
    NDdManager& operator=(const NDdManager&) = delete;

    static NDdManager& instance();

    // A new empty root named with the empty text; the previous root, if
    // any, releases its elements first.
    void createRoot();
    // Empties the messages, releases every element and drops the root.
    void clear();
    const NDdRootRef& getRoot() const noexcept { return root; }

    const std::string& getMessages() const noexcept { return messages; }
    void clearMessages() { messages.clear(); }

    // Parses a dictionary text held in memory: 1 when every element parsed
    // without a message, else 0. The text must stay valid during the call.
    int parseBuffer(const char* text, std::size_t length);
    int parseBuffer(std::string_view text) { return parseBuffer(text.data(), text.size()); }

    // Opens a dictionary file; it stays open for resolveAt until the next
    // open or a file parse closes it. On failure the messages get a line.
    int openFile(const std::string& path);
    // Parses the open file from its start; mode 1 marks the elements as
    // defined in an index (declaration mode).
    int parseOpenFile(int mode);
    // openFile, parseOpenFile, and the file is closed in any case.
    int parseFile(const std::string& path, int mode);

    // Parses the one element definition at the offset of the open file,
    // which gives the body-less element declared with that offset its body.
    // Without an open file, while another parse runs, or when no declared
    // element of the name and kind found there begins at the offset, nothing
    // is parsed and the messages get a line. Warnings are not reported.
    void resolveAt(std::int32_t offset);
    // The same for one body-less element: the definition at its offset must
    // be its own. When nothing is parsed, the reason is returned instead of
    // written: the element writes its one line.
    NDdResolveFailure resolveElement(NDdDict& element);

    // Element factories: a new element with an empty body for a negative
    // offset, else body-less with the offset.
    static NDdDictRef makeDom(const std::string& name, std::int32_t offset);
    static NDdDictRef makeProp(const std::string& name, std::int32_t offset);
    static NDdDictRef makeQyx(const std::string& name, std::int32_t offset);
    static NDdDictRef makeRef(const std::string& name, std::int32_t offset);
    static NDdDictRef makeAttr(const std::string& name, std::int32_t offset);
    static NDdDictRef makeCluster(const std::string& name, std::int32_t offset);
    static NDdDictRef makeString(const std::string& name, std::int32_t offset);

    std::int32_t getFlag() const noexcept { return flag; }
    void setFlag(std::int32_t value) noexcept { flag = value; }

    // Installs the manager as the resolver of body-less elements.
    void installResolveHook() noexcept;

private:
    template <class T>
    friend class NBaNeverDestroyed;
    NDdManager();
    ~NDdManager() override;

    // dd_elem until the input ends; 1 when no step failed.
    int parseLoop();
    // expected: the element asking, or null for any element declared with
    // that offset. An empty reason when the definition was parsed.
    NDdResolveFailure resolve(std::int32_t offset, const NDdDict* expected);

    class Hook : public NDdResolveHook {
    public:
        void resolveAt(std::int32_t offset) override { NDdManager::instance().resolveAt(offset); }
        NDdResolveFailure resolveElement(NDdDict& element) override
        {
            return NDdManager::instance().resolveElement(element);
        }
    };

    NDdRootRef root;
    std::string messages;
    std::int32_t flag = 0;
    bool parsing = false;
    Hook hook;
};

// The library hook: 1 at start-up (flag 0, a new empty root), 0 at clean-up
// (clear). Returns 1.
int ddLibMain(int mode);

// What a status says of the manager before ddLibMain(1) (or after
// ddLibMain(0)): a parse then answers 0 with this in its messages.
inline constexpr const char* ddNotStartedText = "the dictionary manager is not started: call ddLibMain(1) first";
