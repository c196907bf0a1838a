// classmover from the command line: the real program, copied beside a data
// file of the test's choice, on copies of the fixtures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "classmover_support.h"

// Runs the real program as a child process in a temporary folder and checks what a user would see:
// exit status, both output streams and the class files left behind. SetUp lays out the project,
// its classes, the program and a data file beside it, so a test can alter one of these before it
// calls run(). The streams pass through files in the same folder and are read after the child has
// ended. Migrated classes are compared byte for byte with expected fixtures, untouched ones with a
// copy read before the run.
extern char** environ;

namespace qyx::classmover::test {
namespace {

using ::testing::HasSubstr;

// The status stays -1 when the fork fails or a signal ends the child, a value that no exit code
// can equal.
struct Outcome {
    int status = -1;
    std::string out, err;
};

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.copyProject();
        fs::create_directories(dir / "bin");
        fs::copy_file(QYX_CLASSMOVER, program);
        fs::copy_file(fixture("classmover.dat"), dir / "bin/classmover.dat");
    }

    // Runs the program; as the user nobody when the test runs as root and
    // asks for it, so that folder permissions hold.
    Outcome run(std::vector<std::string> arguments, bool unprivileged = false)
    {
        // The pointers are taken after the insert, because growing the vector may move the
        // strings. The list is passed by value, so they stay valid and writable up to execve.
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = dir / "stdout", err = dir / "stderr";
        // Opened before the fork, so a child that has given up root can still write to files that
        // belong to root. The close-on-exec flag is not passed on by dup2: the program keeps
        // streams 1 and 2 but not these descriptors.
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Outcome result;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The group changes first, since a process that has given up its root user id may no
            // longer change it. Exit code 126 marks a failure here, 127 a failed execve.
            if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        ::close(outFd);
        ::close(errFd);
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    std::string classFile(const char* name) const { return readFile(dir / ("cls/" + std::string(name) + ".cls")); }

    TempDir dir;
    // Initialized from dir, which must therefore stay declared before it.
    const std::string program = dir / "bin/classmover";
};

TEST_F(CommandLine, MigratesEveryClassInListOrder)
{
    const Outcome r = run({dir / "project.vbp", "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string base = dir.path() + "/";
    // The first line comes from reading the data file, before a class is touched. Classes that
    // cannot be opened are reported here and still leave the status at 0.
    EXPECT_EQ(r.out, "skip: Public Function internalId() As Long\n"
                     "Cannot open /nonexistent-classmover/Absolute.cls\n"
                     "Updating " + base + "cls\\Customer.cls\n" +
                     base + "cls/Customer.cls --> " + base + "cls/Customer.bak\n"
                     "Not a Bm class: " + base + "cls\\Helper.cls\n"
                     "Updating " + base + "cls/Order.cls\n"
                     "skip: Public Function getParent() As BmBase\n" +
                     base + "cls/Order.cls --> " + base + "cls/Order.bak\n"
                     "Cannot open C:\\vb\\Remote.cls\n"
                     "Cannot open " + base + "cls\\My\n"
                     "Ready, see Perl Output !\n");
    EXPECT_EQ(classFile("Order"), readFile(fixture("expected/Order.cls")));
    EXPECT_EQ(classFile("Customer"), readFile(fixture("expected/Customer.cls")));
}

TEST_F(CommandLine, MigratesOnlyTheNamedClasses)
{
    const std::string customer = classFile("Customer");
    const Outcome r = run({dir / "project.vbp", "Order"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Updating " + dir / "cls/Order.cls\n"));
    EXPECT_THAT(r.out, ::testing::EndsWith("Ready, see Perl Output !\n"));
    EXPECT_EQ(classFile("Order"), readFile(fixture("expected/Order.cls")));
    EXPECT_EQ(classFile("Customer"), customer);
}

TEST_F(CommandLine, WithoutNamesListsTheClassesAndChangesNothing)
{
    const std::string order = classFile("Order");
    const Outcome r = run({dir / "project.vbp"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The exact match also shows that listing prints neither the skip line of the data file nor
    // the closing line of a migration.
    EXPECT_EQ(r.out, "Absolute\t/nonexistent-classmover/Absolute.cls\n"
                     "Customer\t" + dir / "cls\\Customer.cls\n"
                     "Helper\t" + dir / "cls\\Helper.cls\n"
                     "Order\t" + dir / "cls/Order.cls\n"
                     "Remote\tC:\\vb\\Remote.cls\n"
                     "Spaced\t" + dir / "cls\\My\n");
    EXPECT_EQ(classFile("Order"), order);
    EXPECT_FALSE(fs::exists(dir / "cls/Order.bak"));
}

TEST_F(CommandLine, AnUnknownClassIsRefusedBeforeAnythingChanges)
{
    const std::string order = classFile("Order");
    // The valid name stands first, so migrating name by name before checking the whole list would
    // change Order and fail the test.
    const Outcome r = run({dir / "project.vbp", "Order", "Nobody"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("Nobody"));
    EXPECT_EQ(classFile("Order"), order);
    EXPECT_FALSE(fs::exists(dir / "cls/Order.bak"));
}

TEST_F(CommandLine, AMissingDataFileFailsWithItsPath)
{
    fs::remove(dir / "bin/classmover.dat");
    const std::string order = classFile("Order");
    const Outcome r = run({dir / "project.vbp", "--all"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("cannot open " + dir / "bin/classmover.dat"));
    EXPECT_EQ(classFile("Order"), order);
}

TEST_F(CommandLine, AFailingSubGoesToStandardErrorAndTheOthersGoOn)
{
    // Order's folder cannot be written: no backup, and the file cannot be
    // written; Customer's folder can, and it is migrated all the same.
    fs::create_directories(dir / "cust");
    fs::rename(dir / "cls/Customer.cls", dir / "cust/Customer.cls");
    std::string project = readFile(dir / "project.vbp");
    // 16 is the length of the replaced text, with its backslash counted once: 3 + 1 + 12. The new
    // path is one character longer.
    project.replace(project.find("cls\\Customer.cls"), 16, "cust/Customer.cls");
    writeFile(dir / "project.vbp", project);
    // mkdtemp makes a folder that only its owner may enter, so everything is opened up for the
    // other user first. The iterator does not yield the top folder itself, which gets its mode
    // separately. The two restrictions on Order must come after this loop, or it would undo them.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0777) : fs::perms(0755));
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(dir / "cls", fs::perms(0555));
    fs::permissions(dir / "cls/Order.cls", fs::perms(0444));
    const std::string order = classFile("Order");
    const Outcome r = run({dir / "project.vbp", "Order", "Customer"}, true);
    // Given back before the expectations, because TempDir cannot delete Order.cls from a folder
    // without write permission and ignores the error.
    fs::permissions(dir / "cls", fs::perms(0755));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_THAT(r.err, HasSubstr("Cannot write \"" + dir / "cls/Order.cls" + "\""));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Order.bak")));
    EXPECT_THAT(r.out, HasSubstr("Updating " + dir / "cust/Customer.cls\n"));
    EXPECT_THAT(r.out, ::testing::EndsWith("Ready, see Perl Output !\n"));
    EXPECT_EQ(classFile("Order"), order);
    EXPECT_EQ(readFile(dir / "cust/Customer.cls"), readFile(fixture("expected/Customer.cls")));
}

TEST_F(CommandLine, UsageErrors)
{
    // Status 2 stands for a wrong command line, here a missing project or an unknown option;
    // status 1 stands for a well-formed call that fails while running.
    EXPECT_EQ(run({"--all"}).status, 2);
    EXPECT_EQ(run({dir / "project.vbp", "--everything"}).status, 2);
    const Outcome missing = run({dir / "none.vbp", "--all"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("cannot open " + dir / "none.vbp"));
}

}  // namespace
}  // namespace qyx::classmover::test
