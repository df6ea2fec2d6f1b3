// The description file: the three tables as records of bytes, read and written beside the
// snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "annotations/tables.h"

namespace qelt {

// The records of a description file read into the emptied tables. Stops at a record that the
// data ends inside, keeping the complete ones before it; records of a kind beyond the first
// MAX_ANNOTATIONS are skipped. Returns "" or a message saying what was wrong.
std::string decodeDescriptionRecords(std::span<const std::uint8_t> data, AnnotationTables& tables);

// The tables as description file records. An entry whose text is longer than
// MAX_ANNOTATION_TEXT cannot be stored: it is left out and named in `leftOut`.
std::vector<std::uint8_t> encodeDescriptionRecords(const AnnotationTables& tables,
                                                   std::vector<std::string>* leftOut = nullptr);

// Empties the tables and fills them from the file if there is one (found whatever the case
// of its name). Returns "" or a message describing what was wrong with the file (records
// kept up to the fault). `asRead`, when given, receives the file's bytes as they were read
// (nullopt when there was no file, or it could not be read).
std::string loadDescriptionFile(AnnotationTables& tables, const std::string& fileName,
                                std::optional<std::vector<std::uint8_t>>* asRead = nullptr);

// The entries another program added to a description file: those of `onDisk` (read from it
// now) that `base` (read from it earlier) does not hold are appended to `tables` unless they
// stand there already, as far as each table has room. What the other program removed stays.
struct MergeCounts {
    int added = 0;
    int leftOut = 0;  // for want of room
};
MergeCounts mergeAddedEntries(AnnotationTables& tables, const AnnotationTables& base,
                              const AnnotationTables& onDisk);

// Writes the tables (temporary file and rename) over the file found whatever the case of its
// name, or as `fileName` when there is none; with all tables empty nothing is written and an
// existing file stays. Returns "" or the reason it failed, in which case the old file is
// unchanged. When entries had to be left out (texts over 255 characters) the file is written
// without them and a message naming them is returned.
std::string saveDescriptionFile(const AnnotationTables& tables, const std::string& fileName);

}  // namespace qelt
