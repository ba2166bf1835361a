#pragma once
// Names the calling thread for the system's tools (top -H, a debugger, the CPU benchmark), so that
// the force loop can be told from the program's other threads. Linux keeps 15 characters.
void NameThisThread(const char* name);
