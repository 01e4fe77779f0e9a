#pragma once

#include <cstdio>

// What the command answers itself, before the toolkit is loaded, so that
// it answers on a terminal without a display too (over SSH, on a text
// console), where the toolkit would stop at opening one.
//
// The toolkit's command line knows only its help switch (-h, --help) and
// "verbose". A help request, alone or with "verbose", is answered here
// with the usage text the toolkit prints for it, byte for byte. Anything
// else goes to the toolkit as ever when there is a display to open; with
// none, an option or argument the toolkit does not know is refused here,
// plainly, instead of with the toolkit's failure to open the display.
enum class CommandLineAnswer {
    StartWindow, // nothing answered: start the window program
    Usage,       // the usage text printed: exit 0
    Refused,     // refused, with the usage text: exit as the toolkit does
};

// Answers `argv` if it is the command's to answer, printing to `out`.
CommandLineAnswer AnswerCommandLine(int argc, char* const argv[], std::FILE* out);
