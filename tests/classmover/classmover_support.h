// What the classmover tests share: a temporary folder with copies of the
// fixtures, file helpers, and a script host with the whole migration script
// whose output the test collects.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

#include "classmover/perl_host.h"
#include "classmover/script.h"

namespace qyx::classmover::test {

namespace fs = std::filesystem;

inline std::string fixture(const std::string& name) { return std::string(QYX_FIXTURES_DIR) + "/classmover/" + name; }

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// A fresh folder, removed again with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "qyx-classmover-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const noexcept { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // The project file and class modules of the fixtures, copied in.
    void copyProject() const
    {
        fs::copy(fixture("cls"), path_ + "/cls", fs::copy_options::recursive);
        fs::copy_file(fixture("project.vbp"), path_ + "/project.vbp");
    }

private:
    std::string path_;
};

// The script host with every sub of the script defined; standard output and
// error output are collected apart and together.
class ScriptRun {
public:
    ScriptRun()
    {
        perl.setScriptName(scriptName);
        defineMigrationSubs(perl);
        defineParserSubs(perl);
        perl.setStdout([this](const std::string& line) {
            out.push_back(line);
            all.push_back(line);
        });
        perl.setStderr([this](const std::string& line) {
            err.push_back(line);
            all.push_back(line);
        });
    }
    std::string call(const std::string& sub, const std::string& argument) { return perl.callSub(sub, {argument}); }
    void clear()
    {
        out.clear();
        err.clear();
        all.clear();
    }

    PerlHost perl;
    std::vector<std::string> out, err, all;
};

}  // namespace qyx::classmover::test
