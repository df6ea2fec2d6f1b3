// The three annotation tables: operations, listing and the description file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/state.h"

namespace qelt {

// Which of the three tables an entry belongs to.
enum class AnnotationKind { Label, Code, Data };

// The longest text a description file record can hold (its length is one byte).
inline constexpr std::size_t MAX_ANNOTATION_TEXT = 255;

// Entries of one table, and of all three together.
int annotationCount(const AnnotationTables& tables, AnnotationKind kind);
int annotationTotal(const AnnotationTables& tables);

// Appends an entry to its table; false, and nothing changes, when the table already holds
// MAX_ANNOTATIONS entries.
bool addLabel(AnnotationTables& tables, std::int32_t address, std::string label);
bool addDescription(AnnotationTables& tables, AnnotationKind kind, std::int32_t start, std::int32_t end,
                    std::string description);
// The same from the texts of the editor's forms: four hex digits for a label, "XXXX-YYYY"
// for a description (as normaliseLabelAddress and normaliseDescriptionRange give them).
bool addAnnotation(AnnotationTables& tables, AnnotationKind kind, std::string first, std::string second);

// The address or range of an entry as the editor's form shows it, and the reverse (the text
// as normaliseLabelAddress or normaliseDescriptionRange gives it).
std::string entryPlace(const AnnotationTables& tables, AnnotationKind kind, int index);
void setEntryPlace(AnnotationTables& tables, AnnotationKind kind, int index, const std::string& text);

// Removes entry `index` (counted from 0) of the table; the later entries move up.
void deleteAnnotation(AnnotationTables& tables, AnnotationKind kind, int index);

// The first label whose text equals `name`, letters compared without regard to case, or
// nullptr.
const AddressLabel* labelNamed(const AnnotationTables& tables, std::string_view name);

// The address text of the label form turned into its stored form: upper case, padded on the
// left with "0" to four digits (c35 -> 0C35). nullopt when it holds anything but hex digits
// or is empty or longer than four characters.
std::optional<std::string> normaliseLabelAddress(std::string_view text);

// The range text of the description form in upper case when it is four hex digits, "-" and
// four hex digits with the end not below the start; otherwise nullopt.
std::optional<std::string> normaliseDescriptionRange(std::string_view text);

// The overview of all three tables wrapped to `width` (40 in the editor, 77 in the report).
std::vector<std::string> buildAnnotationListing(const AnnotationTables& tables, int width);

// One row of the editor's picker and the entry it stands for.
struct PickerEntry {
    AnnotationKind kind = AnnotationKind::Label;
    int index = 0;  // counted from 0 within its table
};

// The picker rows of every entry (labels, then code, then data descriptions, each in table
// order), their texts cut to 57 characters, with the entries they stand for.
std::vector<std::string> buildPickerRows(const AnnotationTables& tables, std::vector<PickerEntry>* entries);

// GAME.SNA -> GAME.dsc beside it: the three letters of the extension of the snapshot's name
// as it stands on disk replaced by "dsc"; a name without one gets ".dsc" (game -> game.dsc).
std::string descriptionFileName(const std::string& snapshotFileName);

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
// kept up to the fault).
std::string loadDescriptionFile(AnnotationTables& tables, const std::string& fileName);

// Writes the tables (temporary file and rename) over the file found whatever the case of its
// name, or as `fileName` when there is none; with all tables empty nothing is written and an
// existing file stays. Returns "" or the reason it failed, in which case the old file is
// unchanged. When entries had to be left out (texts over 255 characters) the file is written
// without them and a message naming them is returned.
std::string saveDescriptionFile(const AnnotationTables& tables, const std::string& fileName);

}  // namespace qelt
