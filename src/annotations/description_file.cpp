// The description file: the three tables as a plain sequence of byte records.
//
//   label:       00h, address high, address low, n, n bytes of text
//   description: 01h (code) or any other type (data), start high, start low, end high,
//                end low, n, n bytes of text
#include <array>
#include <type_traits>
#include <unordered_set>

#include "annotations/description_file.h"
#include "annotations/tables.h"
#include "files/files.h"
#include "tables/text.h"

namespace qelt {

namespace {

// The three record types behind both directions: loadDescriptionFile reads the file's bytes and
// hands them to decodeDescriptionRecords, saveDescriptionFile gets its bytes from
// encodeDescriptionRecords. The reader compares only with 00h and 01h and takes any other type as
// data, so a data record of type 05h is written back as 02h.
constexpr std::uint8_t LABEL_RECORD = 0x00;
constexpr std::uint8_t CODE_RECORD = 0x01;
constexpr std::uint8_t DATA_RECORD = 0x02;

// An address as its record holds it: high byte, low byte.
std::int32_t addressAt(const std::uint8_t* bytes) { return bytes[0] << 8 | bytes[1]; }

// The reverse of addressAt: 8001h goes out as 80h, 01h. Bits above the low 16 are dropped.
void putAddress(std::vector<std::uint8_t>& out, std::int32_t address) {
    out.push_back(static_cast<std::uint8_t>((address >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(address & 0xFF));
}

const char* kindName(AnnotationKind kind) {
    switch (kind) {
        case AnnotationKind::Label:
            return "labels";
        case AnnotationKind::Code:
            return "code descriptions";
        case AnnotationKind::Data:
            return "data descriptions";
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return "";
}

}  // namespace

std::string decodeDescriptionRecords(std::span<const std::uint8_t> data, AnnotationTables& tables) {
    tables.clear();
    bool endsInsideRecord = false;
    // Indexed by the AnnotationKind value, so the three kinds must keep the values 0 to 2.
    std::array<bool, 3> overfull{};
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::uint8_t type = data[pos];
        const std::size_t addressBytes = type == LABEL_RECORD ? 2 : 4;
        // The order of the two tests matters: the first makes sure the length byte exists before
        // it is read, and keeps the unsigned subtraction in the second from wrapping round. A
        // label with 3 bytes of text takes 7 bytes: with 7 left, 7 - 2 - 2 = 3 is enough; with 6
        // left, 2 < 3 ends the loop.
        const std::size_t left = data.size() - pos;
        // The type, the address bytes and the length byte must all be there, then the text.
        if (left < addressBytes + 2 || left - addressBytes - 2 < data[pos + addressBytes + 1]) {
            endsInsideRecord = true;
            break;
        }
        const std::uint8_t* bytes = data.data() + pos;
        const std::size_t length = bytes[addressBytes + 1];
        // Built from pointer and length, so a zero byte inside the text does not end it.
        std::string text(reinterpret_cast<const char*>(bytes + addressBytes + 2), length);
        // Moves on before the entry is added, so a record that finds no room is still stepped over
        // and later records of other kinds are read.
        pos += addressBytes + 2 + length;

        const AnnotationKind kind = type == LABEL_RECORD  ? AnnotationKind::Label
                                    : type == CODE_RECORD ? AnnotationKind::Code
                                                          : AnnotationKind::Data;
        const bool added = kind == AnnotationKind::Label
                               ? addLabel(tables, addressAt(bytes + 1), std::move(text))
                               : addDescription(tables, kind, addressAt(bytes + 1), addressAt(bytes + 3),
                                                std::move(text));
        if (!added)
            overfull[static_cast<std::size_t>(kind)] = true;
    }

    int overfullKinds = 0;
    // Ends up as the last kind that overflowed, which is why it is used only when exactly one did.
    const char* which = "";
    for (auto kind : {AnnotationKind::Label, AnnotationKind::Code, AnnotationKind::Data}) {
        if (overfull[static_cast<std::size_t>(kind)]) {
            ++overfullKinds;
            which = kindName(kind);
        }
    }
    // The texts are shown in a message box that has room for 70 characters.
    if (endsInsideRecord && overfullKinds > 0)
        return "Cut short, and over 100 entries of a kind: only the first 100 kept";
    // The cases run from the most specific to the least, the combined one having been dealt with
    // above. The 100 is written out in these texts, so a change to MAX_ANNOTATIONS has to be made
    // here too.
    if (endsInsideRecord) return "It ends inside a record; the complete records before it were kept";
    if (overfullKinds > 1) return "It holds over 100 entries of a kind; only the first 100 were kept";
    if (overfullKinds == 1)
        return std::string("It holds over 100 ") + which + "; only the first 100 were kept";
    return "";
}

std::vector<std::uint8_t> encodeDescriptionRecords(const AnnotationTables& tables,
                                                   std::vector<std::string>* leftOut) {
    std::vector<std::uint8_t> out;
    auto text = [&](const std::string& s) {
        // The length has a single byte: 300 would be stored as 44 and the reader would lose its
        // place in the records. Callers therefore ask tooLong first, and MAX_ANNOTATION_TEXT must
        // not go above 255.
        out.push_back(static_cast<std::uint8_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    };
    auto tooLong = [&](const std::string& s, const std::string& name) {
        if (s.size() <= MAX_ANNOTATION_TEXT) return false;
        if (leftOut) leftOut->push_back(name);
        return true;
    };
    for (const auto& e : tables.addressLabels) {
        // Tested before the type byte is pushed, so an entry left out leaves no partial record
        // behind.
        if (tooLong(e.label, "label " + hex4(e.address))) continue;
        out.push_back(LABEL_RECORD);
        putAddress(out, e.address);
        text(e.label);
    }
    auto ranges = [&](const std::vector<RangeDescription>& table, std::uint8_t type,
                      const std::string& name) {
        for (const auto& e : table) {
            if (tooLong(e.description, name + " " + rangeText(e))) continue;
            out.push_back(type);
            putAddress(out, e.start);
            putAddress(out, e.end);
            text(e.description);
        }
    };
    ranges(tables.codeDescriptions, CODE_RECORD, "code description");
    ranges(tables.dataDescriptions, DATA_RECORD, "data description");
    return out;
}

std::string loadDescriptionFile(AnnotationTables& tables, const std::string& fileName,
                                std::optional<std::vector<std::uint8_t>>* asRead) {
    // Emptied before the file is looked for, so a missing or unreadable file leaves empty tables
    // rather than those of an earlier load.
    tables.clear();
    if (asRead) asRead->reset();
    auto found = findFileAnyCase(fileName);
    if (!found) return "";
    std::string error;
    auto data = readFile(*found, &error, MAX_INPUT_FILE);
    if (!data) return "It could not be read: " + error;
    std::string problem = decodeDescriptionRecords(*data, tables);
    // Moved only after decoding, which still needs the bytes. They are handed over even when the
    // decoder reported a problem.
    if (asRead) *asRead = std::move(data);
    return problem;
}

MergeCounts mergeAddedEntries(AnnotationTables& tables, const AnnotationTables& base,
                              const AnnotationTables& onDisk) {
    MergeCounts counts;
    // Works on one table at a time by entryKey. With A and B in the base, B and C on disk and only
    // A in the table, just C is appended: B was known before, so its removal from the table
    // stands, and A stays although the disk no longer has it.
    auto merge = [&](auto& table, const auto& before, const auto& now) {
        std::unordered_set<std::string> known;
        for (const auto& b : before) known.insert(entryKey(b));
        // `now` is a const reference, so its type has to be stripped to declare a vector that can
        // be filled.
        std::remove_cvref_t<decltype(now)> added;
        for (const auto& e : now)
            if (!known.count(entryKey(e))) added.push_back(e);
        counts.added += appendMissing(table, added, counts.leftOut);
    };
    merge(tables.addressLabels, base.addressLabels, onDisk.addressLabels);
    merge(tables.codeDescriptions, base.codeDescriptions, onDisk.codeDescriptions);
    merge(tables.dataDescriptions, base.dataDescriptions, onDisk.dataDescriptions);
    return counts;
}

std::string saveDescriptionFile(const AnnotationTables& tables, const std::string& fileName) {
    // With nothing to keep, an older file is left as it is.
    if (annotationTotal(tables) == 0) return "";
    std::vector<std::string> leftOut;
    std::vector<std::uint8_t> bytes = encodeDescriptionRecords(tables, &leftOut);
    // Replace the file the next load would read, whatever the case of its name.
    std::string error = writeFileReplacing(findFileAnyCase(fileName).value_or(fileName), bytes);
    // A failed write is reported ahead of any entries left out, since the message below says
    // "Saved".
    if (!error.empty()) return error;
    if (leftOut.size() == 1) return "Saved without " + leftOut.front() + ": text over 255 characters";
    if (leftOut.size() > 1)
        return "Saved without " + std::to_string(leftOut.size()) +
               " entries whose texts are over 255 characters";
    return "";
}

}  // namespace qelt
