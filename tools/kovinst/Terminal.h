// What kovinst needs of the console, one implementation a platform
// (TerminalPosix.cpp, TerminalWindows.cpp).
#ifndef KOVINST_TERMINAL_H
#define KOVINST_TERMINAL_H

#include <string>
#include <vector>

namespace kovinst {

// True when standard error is a terminal (and not a file or a pipe).
bool StandardErrorIsTerminal();

// The program's arguments as UTF-8, argv[0] first (on Windows from the wide
// command line, whatever the ANSI code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show UTF-8 output (Windows); nothing elsewhere.
void PrepareConsole();

}  // namespace kovinst

#endif  // KOVINST_TERMINAL_H
