#include "objects/framework_script.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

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

struct Column {
    std::string name;
    std::string type;
};

[[noreturn]] void refuse(const std::string& table, const std::string& why)
{
    throw std::runtime_error("cannot write table " + table + ": " + why);
}

// The table of one or more classes: the key columns, then every stored
// column the classes define for this table, in attribute order. An inherited
// attribute belongs to its own class's table, a multilingual one to its
// language-text table. Classes that share the table must agree on the key
// and on the type of a column that more than one of them names.
void writeTable(std::ostringstream& out, const std::string& table, const std::vector<NBwClDesc*>& classes,
                NFwScriptDialect dialect)
{
    NBwClDesc& first = *classes.front();
    if (first.getKeyCount() == 0) refuse(table, "class " + first.getName() + " has no key attribute");
    std::vector<Column> keys;
    for (std::int32_t index = 0; index < first.getKeyCount(); ++index) {
        const SPtr<NBwAttrInfo> attribute = first.getAttrInfo(index);
        keys.push_back({attribute->getColumn(), columnType(first, *attribute, dialect)});
    }
    std::vector<Column> columns;
    for (NBwClDesc* descriptor : classes) {
        // The class-id column is not written here.
        if (descriptor->getHasClassId()) refuse(table, "class " + descriptor->getName() + " needs a class-id column");
        bool sameKey = descriptor->getKeyCount() == first.getKeyCount();
        for (std::int32_t index = 0; sameKey && index < descriptor->getKeyCount(); ++index) {
            sameKey = descriptor->getAttrInfo(index)->getColumn() == keys[static_cast<std::size_t>(index)].name;
        }
        if (!sameKey) refuse(table, "classes " + first.getName() + " and " + descriptor->getName() + " differ in their key");
        for (std::int32_t index = descriptor->getKeyCount(); index < descriptor->getAttrCount(); ++index) {
            const SPtr<NBwAttrInfo> attribute = descriptor->getAttrInfo(index);
            if (!attribute->isPersistent() || attribute->getMltfRefIndex() >= 0 || !attribute->getRefPath().empty() ||
                attribute->getTableName() != table) {
                continue;
            }
            const Column column{attribute->getColumn(), columnType(*descriptor, *attribute, dialect)};
            bool known = false;
            for (const std::vector<Column>* list : {&keys, &columns}) {
                for (const Column& other : *list) {
                    if (other.name != column.name) continue;
                    if (other.type != column.type) refuse(table, "column " + column.name + " has two types");
                    known = true;
                }
            }
            if (!known) columns.push_back(column);
        }
    }
    out << "CREATE TABLE " << quoted(table) << " (\n";
    std::string keyList;
    for (const Column& key : keys) {
        out << "    " << quoted(key.name) << ' ' << key.type << " NOT NULL,\n";
        keyList += (keyList.empty() ? "" : ", ") + quoted(key.name);
    }
    for (const Column& column : columns) out << "    " << quoted(column.name) << ' ' << column.type << ",\n";
    out << "    PRIMARY KEY (" << keyList << ")\n);\n";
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
    // The tables in the order their first class was loaded, each with every
    // class stored in it.
    std::vector<std::pair<std::string, std::vector<NBwClDesc*>>> tables;
    for (std::int32_t i = 0; i < session.pool.getSize(); ++i) {
        NBwClDesc* descriptor = session.pool.getElement(i).descriptor.get();
        if (descriptor == nullptr || !hasOwnTable(*descriptor) || descriptor->getCluster() != frameworkCluster) continue;
        auto table = std::find_if(tables.begin(), tables.end(),
                                  [descriptor](const auto& entry) { return entry.first == descriptor->getTable(); });
        if (table == tables.end()) table = tables.insert(tables.end(), {descriptor->getTable(), {}});
        table->second.push_back(descriptor);
    }
    for (const auto& [table, classes] : tables) {
        out << '\n';
        writeTable(out, table, classes, dialect);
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
