// DOS and BIOS services: keyboard, speaker, waits, calendar clock, directory
// search, path split and merge, files (case-blind names), the printer, exit.
#pragma once
#include <cstdint>
#include <cstdio>

// BIOS key service: 0 read (waits, removes the key), 1 test (0 when none is
// waiting, else the key, left in the buffer).
uint16_t bioskey(int16_t command);
// Non-zero when a key is waiting.
int16_t kbhit();
// Blocks until a key is waiting, without taking it (never spins).
void dos_wait_for_key();
// Waits for a key and returns its character (low byte of the BIOS code).
int16_t getch();

void sound(uint16_t frequency);  // 18 Hz or less is ignored
void nosound();
void delay(uint16_t milliseconds);
// Seconds since 1 January 1970.
int32_t dos_time();

// Directory search over ordinary files, names matched without regard to case
// and listed sorted by name.
struct ffblk {
  char ff_name[13];
  int32_t ff_fsize;
  int32_t ff_index_;    // internal: next entry
  void* ff_state_;      // internal: the listing
};
int16_t findfirst(const char* pattern, ffblk* block, int16_t attributes);
int16_t findnext(ffblk* block);

constexpr int MAXPATH = 80, MAXDRIVE = 3, MAXDIR = 66, MAXFILE = 9, MAXEXT = 5;
constexpr int WILDCARDS = 0x01, EXTENSION = 0x02, FILENAME = 0x04, DIRECTORY = 0x08, DRIVE = 0x10;
// Splits a path into drive (3 bytes), directory (66), name (9) and extension
// (5, with its dot); any pointer may be null. Returns the flags of the parts found.
int16_t fnsplit(const char* path, char* drive, char* dir, char* name, char* ext);
void fnmerge(char* path, const char* drive, const char* dir, const char* name, const char* ext);

// The file name as it stands on disk when a file of that name exists in any
// case; else the name as given. "prn" stands for the printer spool file.
// Writes into out (size bytes) and returns out.
char* dos_resolve_name(const char* name, char* out, int size);
// Read-only binary open: a handle or -1.
int16_t dos_open_read(const char* name);
int32_t filelength(int16_t handle);
// A buffered stream on a handle, or null.
FILE* dos_fdopen(int16_t handle, const char* mode);
void dos_close(int16_t handle);
// fopen with DOS names: case-blind, "prn" is the printer.
FILE* dos_fopen(const char* name, const char* mode);

// Ends the program with that code.
[[noreturn]] void dos_exit(int16_t code);
// What the program does when its window is closed (set by the game).
void dos_set_close_handler(void (*handler)());
