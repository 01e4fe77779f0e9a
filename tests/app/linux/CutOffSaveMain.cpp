// cut_off_save FILE NEW-TEXT-FILE BYTES: writes the text of the second
// file into the first in place, as Save does, and is killed (SIGKILL)
// once BYTES bytes of it are in. Exits 0 when it was killed there.
#include "CutOffSave.h"

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 4)
        return 2;
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return CutOffSave(argv[1], text, KillPoint::InTheWrite, std::stoul(argv[3])) ? 0 : 1;
}
