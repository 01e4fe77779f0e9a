#pragma once

// The stages of the start that the start-up bench can leave out, one at a
// time, to measure what each costs (bench/startup.sh ablation). Only a
// build configured with -DSKARVANE_ABLATION=ON reads the stage to leave
// out, from SKARVANE_LEAVE_OUT; in every other build no stage is ever left
// out and the checks compile away.
#if defined(SKARVANE_ABLATION)
#include <cstdlib>
#include <cstring>

inline bool LeftOut(const char* stage)
{
    const char* const leftOut = std::getenv("SKARVANE_LEAVE_OUT");
    return leftOut && std::strcmp(leftOut, stage) == 0;
}
#else
constexpr bool LeftOut(const char*) { return false; }
#endif
