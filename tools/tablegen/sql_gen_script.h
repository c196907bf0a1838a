// SqlGenScript: reads the CREATE TABLE statements of a SQL script one by one
// and holds the connection they run on.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "dataaccess/dataaccess.h"

namespace qyx::tools {

class SqlGenScript {
public:
    SqlGenScript();
    ~SqlGenScript();
    SqlGenScript(const SqlGenScript&) = delete;
    SqlGenScript& operator=(const SqlGenScript&) = delete;

    // True when another CREATE TABLE statement was found: its table name and
    // its text, the lines up to its closing parenthesis joined as they are.
    bool GetNextTable(std::string& szTableName, std::string& szSQLStat);
    // Runs the statement; on failure the driver's first error text.
    bool CreateTable(std::string& szSQLStat, std::string& szerr);
    // Connects to the data source, never prompting; a failure shows its
    // description in a message box.
    bool OpenDB(std::string& szDSN, std::string& szDBLogin, std::string& szDBPassword);
    // Closes the connection, then the environment.
    void CloseDB();
    bool OpenSQLFile(std::string& szSQLFile);
    void CloseSQLFile();

    // Runs of blanks and tabs become one blank, leading ones are dropped, and
    // line breaks are dropped but count as text before a blank.
    static std::string normalizeLine(const std::string& line);
    // The connect text of OpenDB; an empty login or password is left out.
    static std::string connectText(const std::string& dsn, const std::string& login, const std::string& password);

    bool connected() const noexcept { return connection_ && connection_->isOpen(); }

private:
    // One line: up to a carriage return, or a line feed that follows none.
    std::string readLine();
    bool atEnd();

    std::FILE* file_ = nullptr;
    bool pendingLineFeed_ = false, lastWasCarriageReturn_ = false;
    std::unique_ptr<dataaccess::Connection> connection_;
};

}  // namespace qyx::tools
