// The browser's trace: 100,000 lines through the debugger object's "trace"
// member (late-bound, as the object server calls it) with the trace file
// and the trace list on, beside writing the same stamped lines to a file
// with a buffered write. The list keeps at most 1,000 lines, so the time of
// the last 10,000 lines is about that of the first 10,000.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "automation/bstr.h"
#include "bmprobe/browser.h"
#include "platform/message_box.h"

namespace {

using namespace qyx::bmprobe;
using Clock = std::chrono::steady_clock;

constexpr int lineCount = 100000;
// Twice this must not exceed lineCount. Otherwise the clock for the last slice would restart
// before the first slice had been read, and first would be measured from the wrong point.
constexpr int slice = 10000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Both sides build their lines here inside the timed loop, so the cost of making the text is in
// both totals.
std::string lineText(int i) { return "VxSession::getObjectPoolList >>> entry line " + std::to_string(i); }

// Times in seconds. They stay 0 when a side could not run, which the ratios in main test for
// before dividing.
struct Run {
    double total = 0, first = 0, last = 0;
};

Run throughTheBrowser(Debugger& debugger)
{
    Run run;
    const Clock::time_point start = Clock::now();
    Clock::time_point sliceStart = start;
    for (int i = 0; i < lineCount; ++i) {
        // A named local, because the call below gets the text by reference and it must live until
        // the call returns.
        Value text = Value::text(lineText(i));
        lateCall(&debugger, "trace", {byRef(text.get())}, nullptr, DISPATCH_METHOD);
        if (i == slice - 1) run.first = seconds(Clock::now() - sliceStart);
        if (i == lineCount - slice - 1) sliceStart = Clock::now();
    }
    const Clock::time_point end = Clock::now();
    run.last = seconds(end - sliceStart);
    run.total = seconds(end - start);
    return run;
}

Run bufferedWrite(const std::string& path)
{
    Run run;
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return run;
    const Clock::time_point start = Clock::now();
    Clock::time_point sliceStart = start;
    for (int i = 0; i < lineCount; ++i) {
        char stamp[32];
        // The clock is read and converted anew for each line, so the total includes the stamping
        // as well as the write.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%H:%M:%S : ", &local);
        const std::string line = stamp + lineText(i) + "\n";
        std::fwrite(line.data(), 1, line.size(), out);
        if (i == slice - 1) run.first = seconds(Clock::now() - sliceStart);
        if (i == lineCount - slice - 1) sliceStart = Clock::now();
    }
    // Closed before the end time is taken, so that flushing what is still buffered counts in last
    // and total.
    std::fclose(out);
    const Clock::time_point end = Clock::now();
    run.last = seconds(end - sliceStart);
    run.total = seconds(end - start);
    return run;
}

}  // namespace

int main()
{
    std::string folder = (std::filesystem::temp_directory_path() / "qyx-bench-browser-XXXXXX").string();
    // mkdtemp replaces the six X in place, so from here on folder holds the real directory name.
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    std::filesystem::create_directories(folder + "/windows/tmp");
    ::setenv("QYX_WINDOWS_DIR", (folder + "/windows").c_str(), 1);
    ::setenv("QYX_REGISTRY_DIR", folder.c_str(), 1);
    // Without an application object the window's reads fail; their boxes
    // are answered at once.
    qyx::platform::setMessageBoxAnswerer([](const qyx::platform::MessageBoxRequest&) { return 1; });

    Run browser, plain;
    {
        auto connect = Ref<ConnectClass>::adopt(new ConnectClass());
        std::fflush(stderr);
        if (connect->startForm() != S_OK) return 1;
        VARIANT_BOOL on = VARIANT_TRUE;
        connect->put_DebugMode(&on);
        connect->put_TraceMode(&on);
        browser = throughTheBrowser(connect->debugger());
        // Read before the reset and runBrowserEnd below, while the form is still up.
        const int listed = BrowserState::instance().window->get<qyx::forms::ListBox>("lstDebug").listCount();
        std::printf("trace list after %d lines: %d lines\n", lineCount, listed);
        // Released explicitly, since the end of the block would release it only after
        // runBrowserEnd.
        connect.reset();
        runBrowserEnd();
    }
    plain = bufferedWrite(folder + "/plain.txt");
    // With an error code remove_all reports a failure instead of throwing, so the results are
    // still printed.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    std::printf("%d trace lines through the browser's trace (file and list): %.3f s\n", lineCount, browser.total);
    std::printf("%d stamped lines with a buffered file write: %.3f s\n", lineCount, plain.total);
    std::printf("ratio browser / buffered write: %.1f\n", plain.total > 0 ? browser.total / plain.total : 0.0);
    // Both slices have the same number of lines, so a value near 1 means a line costs no more late
    // in the run than early.
    std::printf("browser: last %d lines / first %d lines: %.2f\n", slice, slice,
                browser.first > 0 ? browser.last / browser.first : 0.0);
    return 0;
}
