#include "ui/TextScale.h"

double TextScale() { return 1.0; }
