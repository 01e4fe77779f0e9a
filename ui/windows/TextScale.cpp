/*
 * Both scales are fixed at 1.0, so sizes multiplied by them stay unchanged.
 */
#include "ui/TextScale.h"

double TextScale() { return 1.0; }

double DesktopFontScale() { return 1.0; }
