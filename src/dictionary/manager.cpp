/*
 * Runs dictionary parses into the manager's root and gives body-less elements their body when
 * asked. Whole texts and files go through parseLoop, which calls dd_elem until the input ends;
 * resolve instead seeks to one offset in the open file and calls dd_elem once. Both work on the
 * shared NDdParseInput and NDdScanner state, so input and scanner are reset before a parse, and
 * the parsing flag keeps a resolution from starting inside a running one. A root has to be
 * created, as ddLibMain(1) does, before a parse can succeed.
 */
#include "dictionary/manager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "dictionary/parse_input.h"
#include "dictionary/parser.h"
#include "dictionary/scanner.h"
#include "dictionary/tokens.h"
#include "foundation/never_destroyed.h"
#include "foundation/status.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDdManager, NBaRefCount, 0xFFFF)

namespace {

// The element kind that a top-level keyword begins, or 0.
int kindOfKeyword(int token) noexcept
{
    // Several keywords share a kind, so a definition is looked up alike whichever of them it has.
    // 0 tells resolve that no definition begins here.
    switch (token) {
    case TOK_DOMAIN:
    case TOK_TYPE: return DD_KIND_DOM;
    case TOK_QYX:
    case TOK_CLASS:
    case TOK_VIEW: return DD_KIND_QYX;
    default: return 0;
    }
}

// One line of text formatted printf style.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n <= 0) return {};
    // vsnprintf returns the length the full text would have had: for 600 characters the buffer
    // holds 511, and that many are copied.
    return std::string(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
}

}  // namespace

NDdManager::NDdManager()
{
    // Made before the manager is complete, so that they outlive it.
    NDdParseInput::setMessageText(&messages);
    ddClearPendingViews();
    installResolveHook();
}

NDdManager::~NDdManager()
{
    // Breaks the cycles between the elements before the root goes.
    if (root) root->releaseRefs();
    root.release();
    ddClearPendingViews();
    NDdParseInput::close();
    // Another target or hook may have been set meanwhile; it is left in place.
    if (&NDdParseInput::messageText() == &messages) NDdParseInput::setMessageText(nullptr);
    if (NDdDict::getResolveHook() == &hook) NDdDict::setResolveHook(nullptr);
}

NDdManager& NDdManager::instance()
{
    static NBaNeverDestroyed<NDdManager> manager;
    return manager.get();
}

void NDdManager::installResolveHook() noexcept { NDdDict::setResolveHook(&hook); }

void NDdManager::createRoot()
{
    NDdRootRef fresh(new NDdRoot(""));
    if (root) root->releaseRefs();
    root = fresh;
    ddClearPendingViews();
}

void NDdManager::clear()
{
    // The flag keeps its value, and without a root the next parse is refused until createRoot
    // runs.
    messages.clear();
    if (root) root->releaseRefs();
    root.release();
    ddClearPendingViews();
}

int NDdManager::parseLoop()
{
    if (!root) {
        // Before ddLibMain(1) there is no root to define elements in.
        const std::string text = std::string("Parsing a dictionary refused: ") + ddNotStartedText + ".";
        NDdParseInput::appendMessages("Error: " + text + "\r\n");
        createStatus(VxFatal, VxMsgAlien, text);
        return 0;
    }
    // Keeps the root alive for the whole loop, even if the member is replaced during it.
    const NDdDictRef held = root;
    parsing = true;
    int result = 1;
    int step;
    do {
        step = dd_elem(held);
        // An error with input left does not end the loop, so later elements still get parsed and
        // their messages listed; one failure anywhere makes the answer 0.
        if (step == DD_ELEM_ERROR || step == DD_ELEM_ERROR_END) result = 0;
    } while (step != DD_ELEM_ERROR_END && step != DD_ELEM_OK_END);
    parsing = false;
    NDdParseInput::finishListing(result == 0);
    return result;
}

int NDdManager::parseBuffer(const char* text, std::size_t length)
{
    NDdParseInput::setMessageText(&messages);
    // A resolution may have left the rest of a file in the scanner: the
    // text is scanned from its own start.
    NDdScanner::reset();
    NDdParseInput::reset();
    ddOnDemandMode = false;
    ddDeclarationMode = false;
    // A null text is parsed as an empty one, whatever length came with it.
    NDdParseInput::setMemory(text ? text : "", text ? length : 0);
    const int result = parseLoop();
    // The memory source has priority over the file, so leaving it set would hide the open file
    // from later reads.
    NDdParseInput::clearMemory();
    return result;
}

int NDdManager::openFile(const std::string& path)
{
    NDdParseInput::setMessageText(&messages);
    if (NDdParseInput::openFile(path)) return 1;
    std::string line = "Can't open datadictionary file '";
    line += path;
    line += "'\r\n";
    NDdParseInput::appendMessages(line);
    return 0;
}

int NDdManager::parseOpenFile(int mode)
{
    NDdParseInput::setMessageText(&messages);
    ddOnDemandMode = false;
    ddDeclarationMode = mode != 0;
    // From the start of the file, also when resolutions have moved it.
    if (NDdParseInput::isFileOpen()) {
        NDdParseInput::seek(0);
    } else {
        // Without an open file there is nothing to read, and the first read gives the end of the
        // input.
        NDdScanner::reset();
        NDdParseInput::reset();
    }
    const int result = parseLoop();
    ddDeclarationMode = false;
    return result;
}

int NDdManager::parseFile(const std::string& path, int mode)
{
    int result = 0;
    if (openFile(path)) result = parseOpenFile(mode);
    // Elements declared here with an offset can be resolved later only with the file open again;
    // openFile followed by parseOpenFile keeps it open.
    NDdParseInput::close();
    return result;
}

void NDdManager::resolveAt(std::int32_t offset)
{
    const NDdResolveFailure failure = resolve(offset, nullptr);
    if (failure.reason.empty()) return;
    NDdParseInput::setMessageText(&messages);
    NDdParseInput::appendMessages("Error: " + failure.reason + "\r\n");
}

NDdResolveFailure NDdManager::resolveElement(NDdDict& element) { return resolve(element.getOffset(), &element); }

NDdResolveFailure NDdManager::resolve(std::int32_t offset, const NDdDict* expected)
{
    NDdParseInput::setMessageText(&messages);
    if (parsing) {
        // The parse running owns the scanner and the file position; the
        // element can be resolved once it has ended.
        return {formatted("element at offset %d not resolved during another parse", static_cast<int>(offset)), false};
    }
    if (!NDdParseInput::isFileOpen()) {
        return {formatted("no datadictionary file open to resolve the element at offset %d", static_cast<int>(offset))};
    }
    ddOnDemandMode = true;
    // Only the definition of an element declared with this offset is
    // parsed: its keyword and name must begin there.
    NDdParseInput::seek(offset);
    const int kind = kindOfKeyword(NDdScanner::nextToken());
    std::string name;
    if (kind != 0 && NDdScanner::nextToken() == TOK_NAME) name = NDdScanner::text();
    // The element that the definition will reach through the root.
    NDdDictRef declared;
    if (kind != 0 && !name.empty() && root) declared = root->findChild(name, kind, 0);
    // The definition found has to be the one asked for: a name declared at offset 900 is refused
    // when 400 is asked, and so is an element that already has its body, which would otherwise be
    // defined twice.
    if (!declared || declared->hasBody() || declared->getOffset() != offset ||
        (expected && declared.get() != expected)) {
        NDdParseInput::seek(offset);
        ddOnDemandMode = false;
        return {formatted("no declared element begins at offset %d of datadictionary file '%s'",
                          static_cast<int>(offset), NDdParseInput::getPath().c_str())};
    }
    // The check used up the keyword and the name, and dd_elem needs to read them again.
    NDdParseInput::seek(offset);
    const NDdDictRef held = root;
    parsing = true;
    const int step = dd_elem(held);
    parsing = false;
    NDdParseInput::finishListing(step == DD_ELEM_ERROR || step == DD_ELEM_ERROR_END);
    ddOnDemandMode = false;
    // An empty reason also follows a definition that failed to parse; its errors are left to the
    // listing.
    return {};
}

NDdDictRef NDdManager::makeDom(const std::string& name, std::int32_t offset) { return NDdDom::make(name, offset); }
NDdDictRef NDdManager::makeProp(const std::string& name, std::int32_t offset) { return NDdProp::make(name, offset); }
NDdDictRef NDdManager::makeQyx(const std::string& name, std::int32_t offset) { return NDdQyx::make(name, offset); }
NDdDictRef NDdManager::makeRef(const std::string& name, std::int32_t offset) { return NDdRef::make(name, offset); }
NDdDictRef NDdManager::makeAttr(const std::string& name, std::int32_t offset) { return NDdAttr::make(name, offset); }

NDdDictRef NDdManager::makeCluster(const std::string& name, std::int32_t offset)
{
    return NDdCluster::make(name, offset);
}

NDdDictRef NDdManager::makeString(const std::string& name, std::int32_t offset)
{
    return NDdString::make(name, offset);
}

int ddLibMain(int mode)
{
    NDdManager& manager = NDdManager::instance();
    // Any other mode changes nothing and still answers 1. Starting again replaces the root but
    // keeps the messages.
    if (mode == 1) {
        manager.setFlag(0);
        manager.installResolveHook();
        manager.createRoot();
    } else if (mode == 0) {
        manager.clear();
    }
    return 1;
}
