// classmover: regenerates the members of Visual Basic business classes that
// forward to their myBmBase. Without arguments it opens its window; see
// command_line.h for the command line.
#include <iostream>
#include <memory>

#include "classmover/command_line.h"
#include "classmover/main_form.h"
#include "classmover/script.h"
#include "platform/event_loop.h"

int main(int argc, char** argv)
{
    using namespace qyx::classmover;
    if (argc > 1) {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        return runCommandLine(arguments, dataFilePath(), std::cout, std::cerr);
    }
    auto window = std::make_shared<MainForm>(dataFilePath());
    bool running = false;
    window->onEnd = [&running] {
        if (running) qyx::platform::quit();
    };
    window->show();
    if (window->ended()) return 0;
    running = true;
    qyx::platform::runUntilQuit();
    return 0;
}
