// What a name typed for a game file or a record may stand for: DOS device
// names, names DOS refuses, and names that stand on disk for something other
// than a file.
#pragma once

// True for the names DOS gives to its devices (CON, AUX, PRN, NUL, COM1..9,
// LPT1..9, CLOCK$), whatever their case; name is the file part without extension.
bool is_device_name(const char* name);
// True when the file part of a typed name (without its extension) cannot
// name a game file: a device name, or nothing at all ("sub/", ".", "..",
// ".gam"), which would be a hidden file the browser never lists.
bool names_no_game_file(const char* name);
// True when a DOS name holds a character DOS refuses in the names of files
// and folders: the wildcards * and ?, and < > | " (which its command line
// takes for redirection, a pipe and quoting).
bool holds_character_dos_refuses(const char* dos_name);
// True when the DOS name cannot be written as an ordinary file: it holds a
// character DOS refuses, or it stands on disk for a folder, a device, a pipe
// or anything else that is not an ordinary file.
bool names_other_than_file(const char* dos_name);
