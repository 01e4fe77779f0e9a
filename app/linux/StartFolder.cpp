#include "app/StartFolder.h"

// Linux starts a program where it was asked to: the current folder stays.
void ChooseWorkingFolder() {}
