// The three annotation tables (address labels, code and data descriptions): their entries and
// the operations on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tables/hex.h"

namespace qelt {

inline constexpr int MAX_ANNOTATIONS = 100;

// Addresses are kept as numbers; they are written as hexadecimal where they are shown.
struct AddressLabel {
    std::int32_t address = 0;  // 0000h-FFFFh
    std::string label;         // 1-10 characters as typed (longer when loaded from elsewhere)
};

struct RangeDescription {
    std::int32_t start = 0;   // 0000h-FFFFh
    std::int32_t end = 0;     // not below start when typed; a file written elsewhere may differ
    std::string description;  // as typed
};

// The range as the screens and the report show it: "XXXX-YYYY".
inline std::string rangeText(const RangeDescription& d) { return hex4(d.start) + "-" + hex4(d.end); }

struct AnnotationTables {
    std::vector<AddressLabel> addressLabels;
    std::vector<RangeDescription> codeDescriptions;
    std::vector<RangeDescription> dataDescriptions;
    void clear() {
        addressLabels.clear();
        codeDescriptions.clear();
        dataDescriptions.clear();
    }
};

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

// What makes two entries the same: place and text.
inline std::string entryKey(const AddressLabel& l) { return hex4(l.address) + l.label; }
inline std::string entryKey(const RangeDescription& d) { return rangeText(d) + d.description; }

// Appends each of `entries` that `table` does not hold yet, as far as it has room (counted
// in `leftOut` when it has none); returns how many were appended.
template <typename Entry>
int appendMissing(std::vector<Entry>& table, const std::vector<Entry>& entries, int& leftOut) {
    std::unordered_set<std::string> held;
    for (const Entry& t : table) held.insert(entryKey(t));
    int added = 0;
    for (const Entry& e : entries) {
        std::string k = entryKey(e);
        if (held.count(k)) continue;
        if (static_cast<int>(table.size()) >= MAX_ANNOTATIONS) {
            ++leftOut;
            continue;
        }
        table.push_back(e);
        held.insert(std::move(k));
        ++added;
    }
    return added;
}

}  // namespace qelt
