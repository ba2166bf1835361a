#pragma once
// Stop requests from outside (Ctrl+C, SIGTERM, console close) clear g_running so a headless
// process still runs the clean shutdown sequence. A write past the file-size limit fails (EFBIG)
// instead of ending the process.
void InstallStopSignalHandlers();
