#include "objects/framework_script.h"

#include <array>
#include <cstdint>
#include <set>
#include <sstream>
#include <stdexcept>

#include "dictionary/class_elements.h"
#include "dictionary/manager.h"
#include "dictionary/root_elements.h"
#include "foundation/property.h"
#include "foundation/property_result.h"
#include "metadata/domain.h"
#include "metadata/primitive_domains.h"
#include "metadata/sel_info.h"
#include "objects/class_pool.h"
#include "platform/resources.h"

namespace {

struct StatusText {
    std::int32_t id;
    std::int32_t severity;
    const char* title;
    const char* text;
};

constexpr StatusText statusTexts[] = {
#define QYX_STATUS_TEXT(id, severity, title, text) {id, severity, title, text},
#include "objects/status_texts.inc"
#undef QYX_STATUS_TEXT
};

const std::string frameworkCluster = "KMX";

// The help id of a message: the prefix and the message id.
const std::string helpIdPrefix = "HLP_";

// The session as the descriptor builder needs it while the script is made:
// a class pool, no connection.
class ScriptSession : public NBwSessionLink {
public:
    NBwClPoolLink& getClassPool() override { return pool; }
    NBwConnectionLink* getConnection() override { return nullptr; }
    void countStatistic(VxStatistics) override {}
    void newPlainObject(NBwClDesc&, SPtr<NBwClass>&, std::int32_t) override {}
    std::int32_t hasSubsidiaryIds(NBwClDesc&) override { return 0; }
    const std::vector<std::string>& getLanguageIds() override { return languages; }
    std::string getLiteralQuote() override { return "'"; }
    std::string getTableName(const std::string& table, std::int32_t) override { return table; }
    std::int32_t callVbHook(const std::string&, std::string&, std::int32_t, bool&) override { return 0; }

    NBwClPool pool{this};
    std::vector<std::string> languages;
};

std::string quoted(const std::string& identifier) { return '"' + identifier + '"'; }

// A character literal, written by the one literal writer.
std::string literal(const std::string& text)
{
    std::string out;
    NBaSelInfo::writeLiteral(out, text, NBwConnectionLink::TypeText, "'");
    return out;
}

std::int32_t integerProperty(NBwAttrInfo& attribute, std::int32_t id)
{
    SPtr<NBaPropRes> result;
    if (attribute.getProperty(id, result, std::string()) != 0 || !result) return 0;
    return result->getInt32();
}

std::string columnType(NBwClDesc& owner, NBwAttrInfo& attribute, NFwScriptDialect dialect)
{
    const bool sqlite = dialect == NFwScriptDialect::SQLite;
    const std::string primitive = attribute.getDomain() ? attribute.getDomain()->getPrimitiveName() : std::string();
    if (primitive == "PDomChar" || primitive == "PDomBoolean") {
        return "VARCHAR(" + std::to_string(attribute.getLength()) + ")";
    }
    if (primitive == "PDomInt16") return "SMALLINT";
    if (primitive == "PDomUInt16" || primitive == "PDomInt32") return "INTEGER";
    if (primitive == "PDomDate") return "DATE";
    if (primitive == "PDomTime") return "TIME";
    if (primitive == "PDomTimestamp") return "TIMESTAMP";
    if (primitive == "PDomDouble") return "DOUBLE PRECISION";
    if (primitive == "PDomBlob") return sqlite ? "BLOB" : "BYTEA";
    if (primitive == "PDomBCD" || primitive == "PDomCurrency") {
        const std::int32_t precision = integerProperty(attribute, propIdPrecision);
        const std::int32_t scale = integerProperty(attribute, propIdScale);
        // SQLite keeps decimals as text: every digit, sign and point.
        if (sqlite) return "VARCHAR(" + std::to_string(precision + 2) + ")";
        return "NUMERIC(" + std::to_string(precision) + ", " + std::to_string(scale) + ")";
    }
    throw std::runtime_error("no column type for " + owner.getName() + "." + attribute.getName() + " (domain " +
                             (attribute.getDomain() ? attribute.getDomain()->name : std::string("none")) + ")");
}

// A descriptor gets a table when it is persistent and its table is not a
// placeholder of the attribute templates ("_void" and the like).
bool hasOwnTable(const NBwClDesc& descriptor)
{
    return descriptor.isPersistent() && !descriptor.getTable().empty() && descriptor.getTable().front() != '_';
}

void writeTable(std::ostringstream& out, NBwClDesc& descriptor, NFwScriptDialect dialect)
{
    out << "CREATE TABLE " << quoted(descriptor.getTable()) << " (\n";
    std::string keys;
    for (std::int32_t index = 0; index < descriptor.getAttrCount(); ++index) {
        const SPtr<NBwAttrInfo> attribute = descriptor.getAttrInfo(index);
        // Multilingual attributes live in their language-text table.
        if (!attribute->isPersistent() || attribute->getMltfRefIndex() >= 0) continue;
        const bool key = index < descriptor.getKeyCount();
        out << "    " << quoted(attribute->getColumn()) << ' ' << columnType(descriptor, *attribute, dialect)
            << (key ? " NOT NULL" : "") << ",\n";
        if (key) keys += (keys.empty() ? "" : ", ") + quoted(attribute->getColumn());
    }
    out << "    PRIMARY KEY (" << keys << ")\n);\n";
}

void writeSeeds(std::ostringstream& out)
{
    out << "\n-- The one row of the one-row table and the default company.\n";
    out << "INSERT INTO \"fwdummy\" (\"fwdummy\") VALUES ('X');\n";
    out << "INSERT INTO \"fwcompany\" (\"companyid\", \"description\") VALUES ('000', 'Default company');\n";
    out << "\n-- The message texts, language " << literal(frameworkSeedLanguage) << ".\n";
    for (const StatusText& status : statusTexts) {
        const std::string key = "FW:" + std::to_string(status.id);
        out << "INSERT INTO \"fwstatusinfo\" (\"msgid\", \"severity\", \"helpid\") VALUES (" << literal(key) << ", "
            << status.severity << ", " << literal(helpIdPrefix + std::to_string(status.id)) << ");\n";
        out << "INSERT INTO \"fwstatusinfomltf\" (\"msgid\", \"lang_id\", \"title\", \"text\") VALUES ("
            << literal(key) << ", " << literal(frameworkSeedLanguage) << ", " << literal(status.title) << ", "
            << literal(status.text) << ");\n";
    }
}

}  // namespace

std::string makeFrameworkScript(NFwScriptDialect dialect)
{
    ScriptSession session;
    const NDdRootRef& root = NDdManager::instance().getRoot();
    if (root) {
        NDdElemIterT<NDdQyx> classes = root->getClasses();
        for (std::int32_t i = 0; i < classes.getCount(); ++i) {
            NDdQyx* cls = classes.getAt(i).get();
            if (cls == nullptr || cls->getCluster().get() == nullptr) continue;
            if (cls->getCluster()->getName() != frameworkCluster) continue;
            session.pool.getClassDescriptor(cls->getName());
        }
    }

    std::ostringstream out;
    out << "-- The framework tables for " << (dialect == NFwScriptDialect::SQLite ? "SQLite" : "PostgreSQL")
        << ", made from the built-in dictionary \"Defintions\" by fwtables; do not edit.\n";
    std::set<std::string> tables;
    for (std::int32_t i = 0; i < session.pool.getSize(); ++i) {
        NBwClDesc* descriptor = session.pool.getElement(i).descriptor.get();
        if (descriptor == nullptr || !hasOwnTable(*descriptor) || descriptor->getCluster() != frameworkCluster) continue;
        if (!tables.insert(descriptor->getTable()).second) continue;
        out << '\n';
        writeTable(out, *descriptor, dialect);
    }
    writeSeeds(out);
    return out.str();
}

bool loadBuiltInDictionaries(std::string& messages)
{
    NDdManager& manager = NDdManager::instance();
    for (const std::int32_t id : {133, 134}) {
        const auto resource = qyx::platform::findResource("DICTIONARIES", id);
        manager.clearMessages();
        if (!resource || manager.parseBuffer(resource->data(), resource->size()) != 1) {
            messages = resource ? manager.getMessages() : "no resource DICTIONARIES " + std::to_string(id);
            return false;
        }
    }
    NBwDomain::createPrimitiveDomains();
    return true;
}
