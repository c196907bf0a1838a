#include "dictionary/manager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "dictionary/parse_input.h"
#include "dictionary/parser.h"
#include "dictionary/scanner.h"
#include "dictionary/tokens.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDdManager, NBaRefCount, 0xFFFF)

namespace {

// The element kind that a top-level keyword begins, or 0.
int kindOfKeyword(int token) noexcept
{
    switch (token) {
    case TOK_DOMAIN:
    case TOK_TYPE: return DD_KIND_DOM;
    case TOK_QYX:
    case TOK_CLASS:
    case TOK_VIEW: return DD_KIND_QYX;
    default: return 0;
    }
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
    if (&NDdParseInput::messageText() == &messages) NDdParseInput::setMessageText(nullptr);
    if (NDdDict::getResolveHook() == &hook) NDdDict::setResolveHook(nullptr);
}

NDdManager& NDdManager::instance()
{
    static NDdManager manager;
    return manager;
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
    messages.clear();
    if (root) root->releaseRefs();
    root.release();
    ddClearPendingViews();
}

void NDdManager::appendLine(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n <= 0) return;
    NDdParseInput::setMessageText(&messages);
    NDdParseInput::appendMessages(std::string_view(text, std::min(static_cast<std::size_t>(n), sizeof text - 1)));
}

int NDdManager::parseLoop()
{
    const NDdDictRef held = root;
    parsing = true;
    int result = 1;
    int step;
    do {
        step = dd_elem(held);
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
    NDdParseInput::setMemory(text ? text : "", text ? length : 0);
    const int result = parseLoop();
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
    NDdParseInput::close();
    return result;
}

void NDdManager::resolveAt(std::int32_t offset) { resolve(offset, nullptr); }

void NDdManager::resolveElement(NDdDict& element) { resolve(element.getOffset(), &element); }

void NDdManager::resolve(std::int32_t offset, const NDdDict* expected)
{
    NDdParseInput::setMessageText(&messages);
    if (parsing) {
        // The parse running owns the scanner and the file position.
        appendLine("Error: element at offset %d not resolved during another parse\r\n", static_cast<int>(offset));
        return;
    }
    if (!NDdParseInput::isFileOpen()) {
        appendLine("Error: no datadictionary file open to resolve the element at offset %d\r\n",
                   static_cast<int>(offset));
        return;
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
    if (!declared || declared->hasBody() || declared->getOffset() != offset ||
        (expected && declared.get() != expected)) {
        NDdParseInput::seek(offset);
        ddOnDemandMode = false;
        appendLine("Error: no declared element begins at offset %d of datadictionary file '%s'\r\n",
                   static_cast<int>(offset), NDdParseInput::getPath().c_str());
        return;
    }
    NDdParseInput::seek(offset);
    const NDdDictRef held = root;
    parsing = true;
    const int step = dd_elem(held);
    parsing = false;
    NDdParseInput::finishListing(step == DD_ELEM_ERROR || step == DD_ELEM_ERROR_END);
    ddOnDemandMode = false;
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
    if (mode == 1) {
        manager.setFlag(0);
        manager.installResolveHook();
        manager.createRoot();
    } else if (mode == 0) {
        manager.clear();
    }
    return 1;
}
