// What the class and reference descriptors use of the layers above them:
// the session core's class pool, its statistics counters and its database
// connection. The session core, the class pool and the connection implement
// these interfaces; the descriptors reach nothing else of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/sptr.h"

class NBaSession;
class NBwAttrInfo;
class NBwClDesc;
class NBwClass;
class NBwClassData;
class NBwData;

// The type library's VxStatistics: the counters of a session.
enum VxStatistics : std::int32_t {
    VxContainerPoolSize = 0,
    VxObjectPoolSize = 1,
    VxConfirmListSize = 2,
    VxScratchListSize = 3,
    VxTotalObjects = 4,
    VxTotalContainers = 5,
    VxTotalGetAttributes = 6,
    VxTotalSetAttributes = 7,
    VxTotalChangedObjects = 8,
    VxTotalDeletedObjects = 9,
    VxTotalNewObjects = 10,
    VxTotalLoggingObjects = 11,
    VxTotalViewObjects = 12,
    VxTotalMltfObjects = 13,
    VxTotalScratchContainers = 14,
    VxTotalErrors = 15,
    VxTotalObjectRefills = 16,
    VxTotalContainerRefills = 17,
    VxTotalContainerRefreshes = 18,
    VxTotalContainerPoolHits = 19,
    VxTotalObjectPoolHits = 20,
    VxTotalScrollWindowSize = 21,
    VxTotalContainerAccesses = 22,
    VxTotalContainerObjectFetches = 23,
    VxTotalObjectSkips = 24,
    VxTotalCalls = 25,
    VxTotalCursors = 26,
    VxTotalFixedScrollObjects = 27,
    VxStatisticsLastEntry = 28,
};

// The type library's VxDatabaseType: the database kind recognised at connect
// (0 for a product the recognition does not know).
enum VxDatabaseType : std::int32_t {
    VxUnknown = 0,
    VxInformix = 1,
    VxSQLServer = 2,
    VxOracle = 3,
    VxAccess = 4,
    VxAnywhere = 5,
};

// The session's class pool (NBwClPool): one element per class name, numbered
// in the order the names were added, each with its descriptor once loaded.
class NBwClPoolLink {
public:
    virtual ~NBwClPoolLink() = default;

    // The class name of the element of that number.
    virtual std::string getClassName(std::int32_t classNumber) = 0;
    // Adds an element without descriptor for the name unless one exists;
    // nothing is loaded.
    virtual void addClass(const std::string& className) = 0;
    // The descriptor of the class, loaded when the element has none yet; a
    // name the dictionary does not hold raises 10064 with the name.
    virtual SPtr<NBwClDesc> getClassDescriptor(const std::string& className) = 0;
    // The descriptor of the class when it is loaded already, else none;
    // nothing is added or loaded and nothing raises.
    virtual SPtr<NBwClDesc> findLoadedDescriptor(const std::string& className) = 0;
    // A new element for an already built descriptor; its number.
    virtual std::int32_t addDescriptor(const SPtr<NBwClDesc>& descriptor) = 0;
    // Records the embedding class as an embedder of the referenced class
    // (adding elements for both names as needed).
    virtual void addEmbedder(const std::string& referencedClass, const std::string& embeddingClass) = 0;
    // The embedders recorded for the class, in the order recorded.
    virtual std::vector<std::string> getEmbedderNames(const std::string& className) = 0;
    // A new business object of the class of that number, made through the
    // element's prototype over the data record (a new one when empty).
    virtual void newObject(std::int32_t classNumber, SPtr<NBwClass>& object, const SPtr<NBwClassData>& data) = 0;
};

// One index or the primary key of a table as the driver's catalog reports
// it: its name, the table as probed, whether it is unique, its kind and
// cardinality (-1 for a primary key), and its columns in the order of the
// catalog's rows with their positions and directions.
struct NBwIndexColumn {
    std::string name;
    std::uint16_t position = 0;  // counted from 1 within the index
    bool ascending = true;
};

struct NBwIndexInfo {
    std::string name;
    std::string table;
    std::string qualifier;
    std::string owner;
    bool unique = false;
    std::int32_t type = -1;         // -1 a primary key; 1 clustered, 2 hashed, 3 other
    std::int32_t cardinality = -1;  // -1 for a primary key
    std::vector<NBwIndexColumn> columns;

    // The position of the first column of the name (compared byte for
    // byte); 0 when the index has no such column.
    std::int32_t getColumnPosition(const std::string& column) const;
};

using NBwIndexInfoList = std::vector<NBwIndexInfo>;

// The session's database connection (NDbClass).
class NBwConnectionLink {
public:
    // Column type codes: the numbering of column types that the type-support
    // flags of the connection and the column binders use.
    enum TypeCode : std::int32_t {
        TypeText = 1,
        TypeDecimal = 2,
        TypeInteger = 3,
        TypeDouble = 4,
        TypeDate = 5,
        TypeTime = 6,
        TypeTimestamp = 7,
        TypeLongVarBinary = 8,
        TypeFloat = 9,
        TypeNumeric = 10,
    };
    // How the database takes the escape character of a LIKE pattern: the
    // ODBC escape clause " {escape 'c'}" or the SQL clause " ESCAPE 'c'".
    enum LikeEscapeForm : std::int32_t { LikeEscapeOdbc = 0, LikeEscapeSql = 1 };

    virtual ~NBwConnectionLink() = default;

    // The identifier quote character; 0 when the database has none.
    virtual char getIdentifierQuote() const = 0;
    // The outer-join type; 4 means the database takes " INNER JOIN ".
    virtual std::int32_t getOuterJoinType() const = 0;
    // The database kind recognised at connect (VxDatabaseType, 0 unknown).
    virtual std::int32_t getDatabaseType() const = 0;
    // The indexes of a table, cached by the connection; null when it has
    // no information about the table.
    virtual const NBwIndexInfoList* getIndexInfo(const std::string& tableName) = 0;
    // 1 when some unique index of the descriptor's table has only columns of
    // key attributes of the class, else 0.
    virtual std::int32_t uniqueIndexOnKey(NBwClDesc& descriptor) = 0;
    // The same with the attributes marked UNIQUE.
    virtual std::int32_t uniqueIndexOnUniques(NBwClDesc& descriptor) = 0;
    // 1 with the SQL type of the column in sqlType when the connection has a
    // dynamic binding entry for the attribute (its column was bound to a
    // type of its own), else 0.
    virtual std::int32_t getDynBindInfo(const NBwAttrInfo& attribute, std::int32_t& sqlType) = 0;
    // The connection's support flag of a column type (TypeCode); 1 for a
    // code without flag.
    virtual std::int32_t isTypeSupported(std::int32_t typeCode) = 0;
    // The form of the LIKE escape clause this database takes.
    virtual std::int32_t getLikeEscapeForm() const = 0;
    // The value's SQL text for its attribute, following the attribute's
    // binding; the caller quotes it.
    virtual std::string makeSqlValue(const NBwAttrInfo& attribute, NBwData& value) = 0;
    // 1 when "SELECT 1 FROM <the session's match table> WHERE " followed by
    // the text finds a row; a database error is reported by the connection
    // and gives 0. The answer for the last text is kept.
    virtual std::int32_t doesMatch(const std::string& whereText) = 0;
};

// The connected session core as the descriptors, object data, keys and
// query descriptions use it. Every service is part of this one interface, so
// that a session cannot leave one out.
class NBwSessionLink {
public:
    virtual ~NBwSessionLink() = default;

    // The session core behind the link, none for any other link: answered
    // without a cast, since objects and containers ask for it at every step.
    virtual NBaSession* getSessionCore() noexcept { return nullptr; }

    virtual NBwClPoolLink& getClassPool() = 0;
    // The database connection; null while the session has none.
    virtual NBwConnectionLink* getConnection() = 0;
    // Raises the statistics counter by one.
    virtual void countStatistic(VxStatistics counter) = 0;
    // A plain business object over the descriptor (no class of its own),
    // asked for a new instance with the mode.
    virtual void newPlainObject(NBwClDesc& descriptor, SPtr<NBwClass>& object, std::int32_t mode) = 0;

    // 1 when the class's subsidiary mode is not 0 and the session found both
    // the subsidiary root id and the subsidiary group id of the class for
    // its current subsidiary, else 0.
    virtual std::int32_t hasSubsidiaryIds(NBwClDesc& descriptor) = 0;
    // The session's language ids; the first is the current language.
    virtual const std::vector<std::string>& getLanguageIds() = 0;
    // The connection's quote text for character literals.
    virtual std::string getLiteralQuote() = 0;
    // The table name as used in SQL; mode 1 qualifies it (catalog, table
    // owner, identifier quotes) as the connection needs.
    virtual std::string getTableName(const std::string& table, std::int32_t mode) = 0;
    // Asks the client's top call-back object for the default of the
    // attribute ("N_VB#"): text holds the text after "N_VB#" and receives the
    // answer converted by the domain type code; failed is set when the
    // client answered no value (the attribute stays null). Returns 1 when
    // there was a call-back object to ask, 0 when the session has none. A
    // failing call raises 10088 with "2", an answer of a type that cannot
    // be converted 10096.
    virtual std::int32_t callVbHook(const std::string& attributeName, std::string& text, std::int32_t domainType,
                                    bool& failed) = 0;
    // As above, with the name of the attribute's class, which the messages
    // of a failed default name.
    virtual std::int32_t callVbHook(const std::string& className, const std::string& attributeName, std::string& text,
                                    std::int32_t domainType, bool& failed)
    {
        (void)className;
        return callVbHook(attributeName, text, domainType, failed);
    }
};
