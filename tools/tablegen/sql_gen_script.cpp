/*
 * Reads a script of CREATE TABLE statements one at a time and runs single statements over a
 * database connection. A caller opens the file, calls GetNextTable until it returns false and
 * passes each text to CreateTable, which refuses to run without an open connection. The reading
 * methods share the file handle and two flags about line ends, the database methods share the
 * connection, and neither group uses the other's state.
 */
#include "tablegen/sql_gen_script.h"

#include "platform/message_box.h"
#include "platform/utf8.h"

namespace qyx::tools {

SqlGenScript::SqlGenScript() = default;

SqlGenScript::~SqlGenScript()
{
    CloseSQLFile();
    if (connection_) {
        std::string ignored;
        connection_->close(ignored);
    }
}

bool SqlGenScript::OpenSQLFile(std::string& szSQLFile)
{
    CloseSQLFile();
    file_ = std::fopen(szSQLFile.c_str(), "rb");
    pendingLineFeed_ = lastWasCarriageReturn_ = false;
    return file_ != nullptr;
}

void SqlGenScript::CloseSQLFile()
{
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

bool SqlGenScript::atEnd()
{
    if (file_ == nullptr) return true;
    // A held-back line feed still makes one more line, even when the file has no bytes left.
    if (pendingLineFeed_) return false;
    const int c = std::fgetc(file_);
    if (c == EOF) return true;
    std::ungetc(c, file_);
    return false;
}

// Ends a line at CR, LF or the end of the file, and returns the same lines for both kinds of file:
// a, CR, LF, b and a, LF, b each give "a" and then a line feed followed by "b".
std::string SqlGenScript::readLine()
{
    std::string line;
    if (pendingLineFeed_) {
        // A line feed that ended a line on its own stands, as in a CR LF
        // file, at the start of the next line.
        line += '\n';
        pendingLineFeed_ = false;
    }
    bool first = true;
    for (;;) {
        const int c = std::fgetc(file_);
        const bool afterCarriageReturn = first && lastWasCarriageReturn_;
        first = false;
        lastWasCarriageReturn_ = false;
        if (c == EOF) break;
        if (c == '\r') {
            lastWasCarriageReturn_ = true;
            break;
        }
        if (c == '\n' && !afterCarriageReturn) {
            pendingLineFeed_ = true;
            break;
        }
        line += static_cast<char>(c);
    }
    return line;
}

// Turns a run of blanks and tabs into one blank and drops line breaks. A break counts as text, so
// an indent after it still leaves one blank: a line feed, three blanks and "ID" give " ID".
std::string SqlGenScript::normalizeLine(const std::string& line)
{
    std::string out;
    bool inText = false;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (inText) {
                out += ' ';
                inText = false;
            }
        } else if (c == '\r' || c == '\n') {
            inText = true;
        } else {
            out += c;
            inText = true;
        }
    }
    return out;
}

bool SqlGenScript::GetNextTable(std::string& szTableName, std::string& szSQLStat)
{
    szSQLStat.clear();
    if (atEnd()) return false;
    bool inStatement = false, done = false;
    int depth = 0;
    while (!atEnd() && !done) {
        const std::string line = normalizeLine(readLine());
        if (!inStatement && line.find("CREATE TABLE") != std::string::npos) {
            // Thirteen is the length of "CREATE TABLE " with its last blank. The rest of the line
            // is taken as the name, so the statement has to start its line.
            szTableName = line.substr(platform::utf8PrefixChars(line, 13));
            inStatement = true;
            // -1 means no bracket yet, so the statement cannot end before its first "(", which
            // sets the depth to 1. After the lines "(", "ID CHAR(5)" and ")" the depth is 1, 1 and
            // 0, and the last ends the statement.
            depth = -1;
        }
        if (!inStatement) continue;
        szSQLStat += line;
        for (char c : line) {
            if (c == '(') depth = depth == -1 ? 1 : depth + 1;
        }
        for (char c : line) {
            if (c == ')') --depth;
        }
        done = depth == 0;
    }
    return !szSQLStat.empty();
}

std::string SqlGenScript::connectText(const std::string& dsn, const std::string& login, const std::string& password)
{
    std::string text = "DSN=" + dsn + ";";
    if (!login.empty()) text += "UID=" + login + ";";
    if (!password.empty()) text += "PWD=" + password + ";";
    return text + "DATABASE;";
}

bool SqlGenScript::OpenDB(std::string& szDSN, std::string& szDBLogin, std::string& szDBPassword)
{
    if (!connection_) connection_ = std::make_unique<dataaccess::Connection>();
    std::string error;
    if (connection_->open(connectText(szDSN, szDBLogin, szDBPassword), error)) return true;
    platform::messageBox(error, "", platform::MbOk, platform::MbIconNone, platform::IdOk);
    return false;
}

void SqlGenScript::CloseDB()
{
    if (!connection_) return;
    std::string error;
    if (!connection_->close(error)) {
        platform::messageBox("rdoEngine.rdoErrors.Count1", "", platform::MbOk, platform::MbIconNone, platform::IdOk);
        platform::messageBox(error, "", platform::MbOk, platform::MbIconNone, platform::IdOk);
    }
}

bool SqlGenScript::CreateTable(std::string& szSQLStat, std::string& szerr)
{
    szerr.clear();
    if (!connection_ || !connection_->isOpen()) {
        szerr = "Connection is not open";
        return false;
    }
    return connection_->execute(szSQLStat, szerr);
}

}  // namespace qyx::tools
