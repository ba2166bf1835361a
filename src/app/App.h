#pragma once
// The program from start to end: the command line answered, the files placed, the configuration
// read, the wheel and the window opened, the force loop started, the main loop run and everything
// shut down in order. The one place that knows which real parts make the program.

// The process's exit code.
int RunApplication(int argc, char** argv);
