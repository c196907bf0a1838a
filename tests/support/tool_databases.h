// Databases and data sources for the tools' tests: a fresh folder with its
// own ODBCINI and registry, SQLite files and PostgreSQL databases of the
// test's own, reached through data sources written into that ODBCINI.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/dataaccess.h"
#include "support/connect_string.h"
#include "support/scoped_env.h"

namespace qyx::test {

// A fresh folder, removed at the end, holding odbc.ini (ODBCINI) and the
// registry (QYX_REGISTRY_DIR).
class ToolSandbox {
public:
    ToolSandbox()
    {
        char pattern[] = "/tmp/qyx-tools.XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::create_directories(dir_ + "/registry");
        std::ofstream(dir_ + "/odbc.ini").flush();
        odbcIni_ = std::make_unique<ScopedEnv>("ODBCINI", dir_ + "/odbc.ini");
        registry_ = std::make_unique<ScopedEnv>("QYX_REGISTRY_DIR", dir_ + "/registry");
    }
    ~ToolSandbox()
    {
        registry_.reset();
        odbcIni_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ToolSandbox(const ToolSandbox&) = delete;
    ToolSandbox& operator=(const ToolSandbox&) = delete;

    const std::string& dir() const noexcept { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
    std::unique_ptr<ScopedEnv> odbcIni_, registry_;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs statements on a connect text; fails the test on an error.
inline void runSql(const std::string& connect, const std::vector<std::string>& statements)
{
    dataaccess::Connection c;
    std::string error;
    ASSERT_TRUE(c.open(connect, error)) << error;
    for (const std::string& sql : statements) ASSERT_TRUE(c.execute(sql, error)) << sql << ": " << error;
}

// An SQLite file in the sandbox with a data source `name` for it.
inline std::string sqliteSource(const ToolSandbox& box, const std::string& name, const std::vector<std::string>& statements)
{
    const std::string file = box.path(name + ".db");
    std::string error;
    EXPECT_TRUE(dataaccess::writeDataSource(name, "SQLite3", {{"Database", file}}, error)) << error;
    runSql("DRIVER=SQLite3;Database=" + file, statements);
    return file;
}

// The parts of a connection string, keys as written.
inline std::vector<std::pair<std::string, std::string>> connectParts(const std::string& connect)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::stringstream parts(connect);
    std::string part;
    while (std::getline(parts, part, ';')) {
        const std::size_t eq = part.find('=');
        if (part.empty() || eq == std::string::npos) continue;
        std::string value = part.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '{' && value.back() == '}') value = value.substr(1, value.size() - 2);
        out.emplace_back(part.substr(0, eq), value);
    }
    return out;
}

// A PostgreSQL database of its own on the test server, dropped at the end,
// with a data source for it; available() is false without QYX_TEST_PG.
class PgDatabase {
public:
    PgDatabase()
    {
        const char* server = std::getenv("QYX_TEST_PG");
        if (server == nullptr || *server == '\0') return;
        server_ = server;
        static std::atomic<int> serial{0};
        name_ = "qyxtools_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
        runSql(server_, {"DROP DATABASE IF EXISTS " + name_, "CREATE DATABASE " + name_});
        connect_ = qyxtest::withDatabase(server_, name_);
    }
    ~PgDatabase()
    {
        if (server_.empty()) return;
        dataaccess::Connection c;
        std::string error;
        if (c.open(server_, error)) c.execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", error);
    }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    bool available() const noexcept { return !server_.empty(); }
    const std::string& connect() const noexcept { return connect_; }
    const std::string& name() const noexcept { return name_; }
    void run(const std::vector<std::string>& statements) const { runSql(connect_, statements); }

    // A data source `dsn` for the database, with the server's login.
    void writeSource(const std::string& dsn) const
    {
        std::string driver;
        std::vector<std::pair<std::string, std::string>> attributes;
        for (auto& [key, value] : connectParts(connect_)) {
            std::string lower = key;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // psqlODBC reads the login of a data source as "Username".
            if (lower == "driver") driver = value;
            else if (lower == "uid") attributes.emplace_back("Username", value);
            else attributes.emplace_back(key, value);
        }
        std::string error;
        EXPECT_TRUE(dataaccess::writeDataSource(dsn, driver, attributes, error)) << error;
    }

    // The value of a part of the connect text ("" when missing).
    std::string part(const std::string& key) const
    {
        for (auto& [k, v] : connectParts(connect_)) {
            if (strcasecmp(k.c_str(), key.c_str()) == 0) return v;
        }
        return {};
    }

private:
    std::string server_, name_, connect_;
};

}  // namespace qyx::test
