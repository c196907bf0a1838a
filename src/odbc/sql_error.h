// NDbSqlError: the reader of one ODBC diagnostic record (SQLError).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <sql.h>

class NDbOdbcCalls;

class NDbSqlError {
public:
    static constexpr SQLSMALLINT bufferSize = 512;

    // The process-wide reader used for the diagnostics of statements.
    static NDbSqlError& processReader();

    // Reads the next record of the handles (stmt may be null) into state,
    // message and, when given, native; traces it at level 2. Every
    // occurrence of a text in `secrets` is written as one "*" per
    // character in the message, so that a driver echoing a login or a
    // password does not carry it on. Result 1 a record, 2 no record, 0 the
    // read failed.
    std::int32_t read(NDbOdbcCalls& odbc, SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, std::string& state,
                      std::string& message, std::int32_t* native, std::span<const std::string> secrets = {});

private:
    SQLCHAR sqlState[bufferSize] = {};
    SQLINTEGER nativeError = 0;
    SQLCHAR errorMessage[bufferSize] = {};
    SQLSMALLINT messageSize = bufferSize;
    SQLSMALLINT messageLength = 0;
};

// The text with every occurrence of each non-empty secret (up to a NUL in
// it, where the driver stopped reading) replaced by one "*" per character,
// the longest secret first.
std::string maskSecretsIn(std::string text, std::span<const std::string> secrets);
