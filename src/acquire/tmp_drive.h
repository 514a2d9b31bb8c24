// The temporary-drive box: when the disk has too little room for the image, the user names
// another directory for the temporary working file. The name rules are platform-free; the
// dialog is tmp_drive_win.cpp.
#pragma once
#include <cstdint>
#include <string>

inline constexpr uint32_t kTempDriveTextChars = 129;  // longest directory text kept
inline constexpr size_t kFilePartChars = 15;          // file part taken from the old name

// Everything before the last backslash, in upper case (empty without a backslash).
std::string DirectoryPartUpper(const std::string& fileName);
// The new file name: the typed directory (a trailing backslash dropped) followed by the old
// name's file part (from its last backslash on, at most 15 characters).
std::string TempFileNameIn(const std::string& typedDirectory, const std::string& oldFileName);

// Set when the user gave a place with enough room.
extern int32_t g_tempDriveConfirmed;
// The scanner window waits for a drive: the disk check left Scan and Prescan disabled.
extern uint32_t g_waitingForDrive;

// Opens the box modally, owned by `owner`; 1 when the user confirmed a drive with room.
int RunTempDriveDialog(void* owner);
// FileName of the default file set-up: the place of the transfer and spool files (the box
// may have moved it).
std::string TransferFileName();
