// Preloaded into the program: an EGL driver that hangs at the probe's
// first call, for as long as the process lives.
#include <unistd.h>

extern "C" const char* eglQueryString(void*, int)
{
    for (;;)
        ::pause();
}
