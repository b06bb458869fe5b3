// What the save tells the user. The headless host reads kMessageDone as success, so the texts
// live here, apart from the save, for both sides to include. None of them carries outside text,
// since a host may treat a message as a format string.
#ifndef KORVANI_EXPORT_MESSAGES_H
#define KORVANI_EXPORT_MESSAGES_H

inline constexpr char kMessageDone[] = "Done.";
inline constexpr char kMessageCannotOpen[] =
    "Export failed: the file could not be opened for writing.";
inline constexpr char kMessageWriteFailed[] =
    "Export failed: the file could not be written completely (is the disk full?).";
inline constexpr char kMessageNoMemory[] =
    "Export failed: there was not enough memory to write the file. Nothing was written.";
inline constexpr char kMessagePartial[] =
    "Export incomplete: memory ran out during the export, so the file holds only part of the "
    "object tree.";

#endif
