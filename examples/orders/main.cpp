// The order-entry example: compiles the dictionary files named on the
// command line, in their order, and prints the classes with their
// attributes and references, or the error listing of the dictionary.

#include <cstdio>
#include <string>
#include <vector>

#include "dictionary/manager.h"

namespace {

const char* checkName(int mode)
{
    switch (mode) {
    case 1: return "REFMUST";
    case 2: return "REFMUSTORNIL";
    default: return "REFNOCHECK";
    }
}

const char* deleteRuleName(int rule)
{
    switch (rule) {
    case 1: return "REFCASCADE";
    case 2: return "REFRESTRICT";
    case 3: return "REFNULLIFY";
    default: return "REFIGNORE";
    }
}

const char* lockName(int policy)
{
    switch (policy) {
    case 1: return "LOCKBYSELF";
    case 2: return "LOCKBYPARENT";
    default: return "NOTLOCKABLE";
    }
}

std::string attrFlags(NDdAttr& attr)
{
    std::string out;
    const auto add = [&](bool on, const char* word) {
        if (!on) return;
        out += ' ';
        out += word;
    };
    add(attr.isKey(), "KEY");
    add(attr.isSurrogate(), "SURROGATE");
    add(attr.isUnique(), "UNIQUE");
    add(attr.isReadOnly(), "READONLY");
    add(!attr.isPersistent(), "NONPERSISTENT");
    add(attr.isNoCopy(), "NOCOPY");
    if (attr.getColumn() != attr.getName()) out += " COLUMN " + attr.getColumn();
    if (!attr.getRefPath().empty()) out += " REFPATH \"" + attr.getRefPath() + "\"";
    return out;
}

std::string refKind(NDdRef& ref)
{
    std::string out;
    if (ref.isSimple()) out += " SIMPLE";
    if (ref.isContainer()) out += " CONTAINER";
    if (ref.isEmbedded()) out += " EMBEDDED";
    if (ref.isExternal()) out += " EXTERNAL";
    if (ref.isLocal()) out += " LOCAL";
    return out;
}

void printClass(NDdQyx& cls)
{
    std::printf("%s %s", cls.isView() ? "VIEW" : "CLASS", cls.getName().c_str());
    if (!cls.getTable().empty()) std::printf("  TABLE %s", cls.getTable().c_str());
    if (cls.getParent()) std::printf("  parent %s", cls.getParent()->getName().c_str());
    std::printf("  %s%s\n", lockName(cls.getLockPolicy()), cls.hasOptimisticCount() ? " OPTIMISTICCOUNT" : "");

    const NDdAttrIter attrs = cls.getAttrs();
    for (int i = 0; i < attrs.getCount(); ++i) {
        const NDdAttrRef attr = attrs.getAt(i);
        const NDdDictRef domain = attr->getDomain();
        const std::string flags = attrFlags(*attr.get());
        std::printf("  ATTR %-14s %s", attr->getName().c_str(), domain ? domain->getName().c_str() : "-");
        if (!flags.empty()) {
            const int width = 12 - static_cast<int>(domain ? domain->getName().size() : 1);
            std::printf("%*s%s", width > 0 ? width : 0, "", flags.c_str());
        }
        std::printf("\n");
    }
    const NDdRefIter refs = cls.getRefs();
    for (int i = 0; i < refs.getCount(); ++i) {
        const NDdRefRef ref = refs.getAt(i);
        const NDdQyxRef target = ref->getRefClass();
        std::string pairs;
        const NDdStringIter from = ref->getFromAttrs();
        for (int j = 0; j < from.getCount(); ++j) {
            const NDdStringRef pair = from.getAt(j);
            if (!pairs.empty()) pairs += ", ";
            pairs += pair->getName() + " = " + pair->getText();
        }
        std::printf("  REF  %-14s -> %-10s%s %s %s (%s)\n", ref->getName().c_str(),
                    target ? target->getName().c_str() : "-", refKind(*ref.get()).c_str(), checkName(ref->getRefCheck()),
                    deleteRuleName(ref->getDeleteRule()), pairs.c_str());
    }
}

// The listing with plain line ends.
void printListing(const std::string& messages)
{
    std::string text;
    text.reserve(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i] == '\r' && i + 1 < messages.size() && messages[i + 1] == '\n') continue;
        text += messages[i];
    }
    std::fputs(text.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DICTIONARY...\n", argv[0]);
        return 2;
    }
    ddLibMain(1);
    NDdManager& manager = NDdManager::instance();
    bool compiled = true;
    for (int i = 1; i < argc; ++i) {
        manager.clearMessages();
        if (!manager.parseFile(argv[i], 0)) {
            std::fprintf(stderr, "orders: %s does not compile:\n", argv[i]);
            printListing(manager.getMessages());
            compiled = false;
        }
    }
    if (compiled) {
        const NDdRootRef& root = manager.getRoot();
        const NDdQyxIter classes = root->getClasses();
        std::printf("Compiled %d dictionary file(s): %d classes, %d domains.\n\n", argc - 1, classes.getCount(),
                    root->getDomains().getCount());
        for (int i = 0; i < classes.getCount(); ++i) {
            const NDdQyxRef cls = classes.getAt(i);
            if (i > 0) std::printf("\n");
            printClass(*cls.get());
        }
    }
    ddLibMain(0);
    return compiled ? 0 : 1;
}
