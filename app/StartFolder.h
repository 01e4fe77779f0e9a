#pragma once

// The program reads and writes SkarvaneEngine.info in its current folder,
// the one the player started it in. On Windows a start "as administrator"
// from the Start menu, a shortcut or a scheduled task gets the Windows
// folder as its current folder instead, which is never the engine's:
// there the program works in its own folder, beside which the player put
// it. Elsewhere this changes nothing.
void ChooseWorkingFolder();
