/*
 * Checks that files embedded at build time can be found at run time by type and id with every byte
 * intact, and that the build embeds them again after a change. The first tests query resources in
 * this binary and compare them with the fixture files. The last one writes a small CMake project
 * to a temporary folder, then configures, builds and runs it through the shell, judging the steps
 * by exit status and printed output.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;
using qyx::platform::findResource;

namespace {

// Binary mode keeps NUL and other bytes as they are, which the comparison with the embedded data
// depends on.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const fs::path kResources = fs::path(QYX_FIXTURES_DIR) / "resources";

}  // namespace

// tests/CMakeLists.txt embeds the three fixture files into this binary as
// type QYXTEST, ids 1 to 3.
TEST(Resources, EmbeddedFilesKeepEveryByte)
{
    struct Case {
        int id;
        const char* file;
    };
    const Case cases[] = {{1, "text.txt"}, {2, "nul_and_utf8.txt"}, {3, "empty.txt"}};
    for (const Case& c : cases) {
        std::string expected = readFile(kResources / c.file);
        std::optional<std::string_view> found = findResource("QYXTEST", c.id);
        ASSERT_TRUE(found) << c.file;
        EXPECT_EQ(std::string(*found), expected) << c.file;
        // Reads one byte past the view on purpose: embedded data carries a NUL there that its size
        // does not count, so it can also be used as a C string. The empty file has to have it too.
        EXPECT_EQ(found->data()[found->size()], '\0') << c.file << ": no terminating NUL";
    }
    // The fixture really holds what this test is about.
    std::string mixed = readFile(kResources / "nul_and_utf8.txt");
    EXPECT_NE(mixed.find('\0'), std::string::npos);
    EXPECT_NE(mixed.find("\xC3\xA4"), std::string::npos);
    EXPECT_NE(mixed.find('\xFF'), std::string::npos);
    EXPECT_NE(mixed.back(), '\n');
}

TEST(Resources, TypeComparesWithoutRegardToCaseAndMissingOnesAreNotFound)
{
    // The type matches in any case but only as a whole: the shortened QYXTES further down finds
    // nothing. Unknown ids and an empty type simply give an empty result.
    EXPECT_TRUE(findResource("qyxtest", 1));
    EXPECT_TRUE(findResource("QyxTest", 2));
    EXPECT_FALSE(findResource("QYXTEST", 4));
    EXPECT_FALSE(findResource("QYXTEST", 0));
    EXPECT_FALSE(findResource("QYXTES", 1));
    EXPECT_FALSE(findResource("DICTIONARIES", 133));
    EXPECT_FALSE(findResource("", 1));
}

namespace {

// Runs the command through the shell and collects its output, with stderr merged in so that
// failure messages show it. The status is the raw one from pclose, where 0 means a normal end with
// exit code 0, or -1 when the command could not be started.
std::string run(const std::string& command, int* status)
{
    std::string out;
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = ::pclose(p);
    return out;
}

// command -v is part of the POSIX shell and fails for a name it cannot resolve, so its status
// alone answers the question.
bool onPath(const char* program)
{
    int status = 0;
    run(std::string("command -v ") + program, &status);
    return status == 0;
}

void writeFile(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

}  // namespace

// A project of its own uses qyx_embed_resources on a static library and a
// program linking it: the program finds the resource (the static library
// hands its registrar on), nothing is rebuilt while the file is unchanged,
// and a change to the file is embedded at the next build.
TEST(Resources, BuildEmbedsAgainWhenTheFileChanges)
{
    if (!onPath("cmake") || !onPath("ninja")) GTEST_SKIP() << "cmake or ninja not on PATH";
    // The source root lies two levels above the fixtures folder; the generated project takes the
    // CMake helper and the resource code from there.
    const fs::path source = fs::path(QYX_FIXTURES_DIR).parent_path().parent_path();
    std::string pattern = (fs::temp_directory_path() / "qyx-embed-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path build = dir / "build";

    writeFile(dir / "res.txt", "first\n");
    writeFile(dir / "holder.cpp", "int qyxHolder() { return 0; }\n");
    // Asks for "check" although the project embeds CHECK, so the lookup without case is covered
    // here too. Exit code 3 means the resource was not found.
    writeFile(dir / "probe.cpp",
              "#include \"platform/resources.h\"\n"
              "#include <cstdio>\n"
              "int main() {\n"
              "  auto r = qyx::platform::findResource(\"check\", 7);\n"
              "  if (!r) return 3;\n"
              "  std::fwrite(r->data(), 1, r->size(), stdout);\n"
              "  return 0;\n"
              "}\n");
    writeFile(dir / "CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.25)\n"
              "project(embedcheck LANGUAGES CXX)\n"
              "set(CMAKE_CXX_STANDARD 20)\n"
              "include(\"" + (source / "cmake" / "QyxHelpers.cmake").string() + "\")\n"
              "add_library(holder STATIC holder.cpp)\n"
              "target_include_directories(holder PUBLIC \"" + (source / "src").string() + "\")\n"
              "qyx_embed_resources(holder CHECK 7 res.txt)\n"
              "add_executable(probe probe.cpp \"" + (source / "src" / "platform" / "resources.cpp").string() + "\")\n"
              "target_link_libraries(probe PRIVATE holder)\n");

    int status = 0;
    std::string out = run("cmake -S '" + dir.string() + "' -B '" + build.string() + "' -G Ninja", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string buildCommand = "cmake --build '" + build.string() + "'";
    const std::string probe = "'" + (build / "probe").string() + "'";

    out = run(buildCommand, &status);
    ASSERT_EQ(status, 0) << out;
    // The build prints this line when the embedding step runs, so its presence shows that the step
    // took place and was not skipped.
    EXPECT_NE(out.find("Embedding CHECK resources into holder"), std::string::npos) << out;
    EXPECT_EQ(run(probe, &status), "first\n");
    EXPECT_EQ(status, 0);

    out = run(buildCommand, &status);
    ASSERT_EQ(status, 0) << out;
    // Ninja reports this when every output is up to date. An embedding step that ran on each build
    // would fail here.
    EXPECT_NE(out.find("no work to do"), std::string::npos) << "rebuilt without a change:\n" << out;

    // The length is explicit because of the NUL in the middle: 6 + 1 + 4 bytes make 11.
    writeFile(dir / "res.txt", std::string("second\0line", 11));
    // Make sure the file counts as newer than the generated source even on a
    // coarse file system clock.
    const fs::path generated = build / "generated" / "resources_holder_CHECK.cpp";
    ASSERT_TRUE(fs::exists(generated));
    if (fs::last_write_time(dir / "res.txt") <= fs::last_write_time(generated)) {
        fs::last_write_time(dir / "res.txt", fs::last_write_time(generated) + std::chrono::seconds(1));
    }
    out = run(buildCommand, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Embedding CHECK resources into holder"), std::string::npos) << out;
    EXPECT_EQ(run(probe, &status), std::string("second\0line", 11));

    fs::remove_all(dir);
}
