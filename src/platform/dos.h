// DOS and BIOS services: keyboard, speaker, waits, calendar clock, directory
// search, path split and merge, files (case-blind names), the printer, exit.
#pragma once
#include <cstdint>
#include <cstdio>

// The keyboard, speaker and wait services need the backend (select_backend);
// used before one is installed they end the program with code 1.

// BIOS key service: 0 read (waits, removes the key), 1 test (0 when none is
// waiting, else the key, left in the buffer).
uint16_t bioskey(int16_t command);
// Non-zero when a key is waiting.
int16_t kbhit();
// Blocks until a key is waiting, without taking it (never spins).
void dos_wait_for_key();
// Work that goes on while the program waits (an engine's opening dialogue, a
// network link): each hook is called in every key read, key test, wait for
// a key and delay, and returns true while it wants to be called again soon;
// a wait for a key then wakes every DOS_IDLE_MS to call it. A hook does a
// few milliseconds of work at most and never waits for a key itself. Up to
// four; adding one that is there already does nothing.
constexpr uint16_t DOS_IDLE_MS = 10;
void dos_add_idle_hook(bool (*hook)());
void dos_remove_idle_hook(bool (*hook)());
// Waits for a key and returns its character (low byte of the BIOS code); a
// key without a character gives 0, then its scan code on the next call.
int16_t getch();

// The speaker. When MARU_SOUND_LOG names a file, each tone gets a line there
// as it ends: "start_ms frequency_hz length_ms" (a repeated frequency goes on
// as the same tone).
void sound(uint16_t frequency);  // 18 Hz or less is ignored
void nosound();
void delay(uint16_t milliseconds);
// Seconds since 1 January 1970: the backend's calendar clock (headless: from
// MARU_CLOCK). Before a backend is installed, the clock the chosen backend
// will start from.
int32_t dos_time();

// Directory search over ordinary files, names matched without regard to case
// and listed sorted by name (case-blind, then as on disk). The mask follows
// DOS: "*" fills the rest of the name or extension with "?", so "*" alone
// finds only names without an extension and "*.*" finds all. Only names that
// fit 8.3 are listed (a DOS program could not have seen the others, and
// ff_name holds 12 characters); ff_name is the name as on disk. The folder
// is read once per search. (No file size is given: reading each file's
// size would take most of the time of a large folder's search.)
struct ffblk {
  char ff_name[13];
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

// File names: backslashes and slashes both separate folders, a drive letter
// ("C:") is dropped, a leading separator is the root of the file system. Each
// part of the name that exists on disk in another case takes the case of the
// disk; a part not found, and all after it, stand as given, so a new file
// takes the name as the program gives it.
// dos_resolve_name writes that name into out (size bytes, cut to fit) and
// returns out; "prn" (any case) stands for the printer spool file.
char* dos_resolve_name(const char* name, char* out, int size);
// Read-only binary open of an ordinary file: a handle or -1 (also, without
// waiting, for a pipe, a device or a folder of that name).
int16_t dos_open_read(const char* name);
int32_t filelength(int16_t handle);
// A buffered stream on a handle, or null.
FILE* dos_fdopen(int16_t handle, const char* mode);
void dos_close(int16_t handle);
// fopen with DOS names: case-blind, writing an existing name writes that file;
// "prn" is the printer, opened for appending (null when asked for reading).
FILE* dos_fopen(const char* name, const char* mode);
// Closes a stream that dos_fopen opened for writing, and has the backend
// keep what was written; EOF when either fails.
int dos_fclose(FILE* stream);
// Writes size bytes as the file name (a DOS name, as above) without ever
// leaving a half-written file in its place: they go to a new file beside
// it, temp_name (a DOS name; null: the name with ".$$$" added), which then
// replaces it. The file beside is always created new (a file or link left
// under its name by a killed save is removed first, never written through)
// and reaches the disk before the rename; the replaced file's permission
// bits pass to the new one. A name that is a link is followed: the file it
// names is replaced, beside itself, and the link stays. An existing file
// that may not be written, or that is no ordinary file, is refused. False,
// with nothing left behind, when any step fails.
bool dos_replace_file(const char* name, const char* temp_name, const void* bytes, size_t size);
// The same for a path as it stands on disk, byte for byte (no DOS name):
// path is replaced through beside (null: path with ".$$$" added).
bool replace_disk_file(const char* path, const char* beside, const void* bytes, size_t size);
// fopen of a name as it stands on disk (modes r, w, a, with + and b), that
// never waits: a pipe nobody reads fails at once (null).
FILE* open_disk_stream(const char* path, const char* mode);

// Ends the program with that code: flushes the streams, shuts the backend
// down (window, audio), ends a tone in the sound log.
[[noreturn]] void dos_exit(int16_t code);
// What the program does when its window is closed (set by the game); with
// none, a closed window ends the program with code 0.
void dos_set_close_handler(void (*handler)());

// For backends and tests: the BIOS key buffer holds 15 keys; a key typed
// into a full buffer is lost.
constexpr int16_t KEY_BUFFER_SIZE = 15;
int16_t dos_keys_waiting();
// Clock time (backend milliseconds) at which the program last took a key out
// of the buffer; 0 before the first.
uint64_t dos_last_take_ms();
// Empties the key buffer and forgets the last take (tests).
void dos_reset_keys();
// The printer spool file: MARU_PRN, else PRN.TXT in the current folder.
const char* dos_printer_path();
