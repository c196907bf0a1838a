// classmover from the command line:
//   classmover PROJECT.vbp             lists the classes and their paths
//   classmover PROJECT.vbp NAME...     migrates the named classes
//   classmover PROJECT.vbp --all       migrates every class
// Classes are migrated in the project's list order. Every line the script
// prints goes to standard output, then "Ready, see Perl Output !". A failing
// sub's text goes to standard error and the status is 1; an unknown class
// name is refused with status 2 before anything changes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qyx::classmover {

// Runs with the arguments after the program's name, the base class from
// dataFile.
int runCommandLine(const std::vector<std::string>& arguments, const std::string& dataFile, std::ostream& out,
                   std::ostream& err);

}  // namespace qyx::classmover
