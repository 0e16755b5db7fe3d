#pragma once
// Process helpers of the Windows host: the console and the command line.

#include <string>
#include <vector>

// Creates a console for the process and sends the standard streams to it;
// without a console the program simply runs on without one.
void createAndAttachConsole();

// Sends the standard streams that lead nowhere to the console the process
// is attached to; streams redirected to a file or a pipe stay as they are.
void reopenStandardStreams();

// The command-line arguments as UTF-8 texts, the program name dropped.
std::vector<std::string> commandLineArguments();

// One UTF-16 text as UTF-8: at most 32767 code units are read; no text, an
// empty one or one that is not valid UTF-16 gives the empty text.
std::string utf8FromUtf16(const wchar_t *text);
