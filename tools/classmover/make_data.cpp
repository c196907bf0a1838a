// classmover_data TYPELIB OUT: writes the data file of classmover (its base
// class's member list) from the BmBase interface of a type-library text.
// A library without BmBase gives an empty data file and a notice.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "classmover/data_file.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: classmover_data TYPELIB OUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "classmover_data: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const auto data = qyx::classmover::makeDataFile(text.str());
    if (!data) {
        std::cerr << "classmover_data: " << argv[1] << " is no type-library text\n";
        return 1;
    }
    if (data->baseMissing)
        std::cerr << "classmover_data: " << argv[1] << " holds no interface BmBase; " << argv[2]
                  << " lists no members\n";
    // Written beside the output first, so a failed run leaves no half file.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << data->text;
        if (!out.flush()) {
            std::cerr << "classmover_data: cannot write " << temporary << '\n';
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::cerr << "classmover_data: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
