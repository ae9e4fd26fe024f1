// The console and debugger channels of the platform the filter runs on.
#ifndef TRELVANE_LOG_PLATFORM_H
#define TRELVANE_LOG_PLATFORM_H

#include <cstddef>
#include <cstdio>

// Gives the process a console and opens a text stream on it; null when no
// stream results.
FILE* platform_open_console();
// Detaches the process from its console after the stream is closed.
void platform_free_console();
// Passes one line, newline included, to the debugger channel.
void platform_debug_output(const char* line);
// Opens a file for appending, in text mode, so that every write lands at
// its end, also when other processes append to the same file; null when it
// cannot be opened.
FILE* platform_open_append(const char* name);
// Writes `size` bytes to the stream's file in one write, past any other
// writer's; nothing may be buffered in the stream.
void platform_append(FILE* f, const char* data, size_t size);

#endif
