// The console and debugger channels of the platform the filter runs on.
#ifndef TRELVANE_LOG_PLATFORM_H
#define TRELVANE_LOG_PLATFORM_H

#include <cstdio>

// Gives the process a console and opens a text stream on it; null when no
// stream results.
FILE* platform_open_console();
// Detaches the process from its console after the stream is closed.
void platform_free_console();
// Passes one line, newline included, to the debugger channel.
void platform_debug_output(const char* line);

#endif
