// What the tools and the tests need of the operating system beyond what the
// library uses. A separate library (vantix_tool_support) that the shipped
// library does not link.
#pragma once

#include <string>

namespace Platform {

// Sets an environment variable of this process (an empty value stays a
// value), or removes it when value is null; environmentVariable sees the
// change at once. For tests and tools that choose a producer.
void setEnvironmentVariable(const char* name, const char* value);

// The folder that holds the running program, without a trailing separator.
std::string executableDirectory();

// True when the standard output is a terminal (not a file or a pipe), for
// tools that draw progress only for a person watching.
bool standardOutputIsTerminal();

}  // namespace Platform
