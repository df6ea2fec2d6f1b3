// The annotation tables: adding, deleting, looking up, the overview and the picker rows.
#include <algorithm>
#include <tuple>
#include <utility>

#include "annotations/description_file.h"
#include "annotations/tables.h"
#include "files/files.h"
#include "tables/text.h"

namespace qelt {

namespace {

// True for an empty text as well, so callers check the length themselves.
bool allHex(std::string_view text) { return std::all_of(text.begin(), text.end(), isUpperHexDigit); }

template <typename Entry>
bool append(std::vector<Entry>& table, Entry entry) {
    // The limit holds for each table on its own. A table of 99 entries takes one more; one that
    // already holds 100 or more is left as it is.
    if (static_cast<int>(table.size()) >= MAX_ANNOTATIONS) return false;
    table.push_back(std::move(entry));
    return true;
}

// An index outside the table, such as -1 or any index into an empty one, is ignored.
template <typename Entry>
void erase(std::vector<Entry>& table, int index) {
    if (index >= 0 && index < static_cast<int>(table.size())) table.erase(table.begin() + index);
}

// An entry line of the overview, wrapped: the first `width` characters stay on the line, the
// rest goes on the next one behind 8 blanks, again and again.
void addWrapped(std::vector<std::string>& lines, std::string line, std::size_t width) {
    // A width of 8 or less could never shorten the rest; such a line is left whole.
    while (line.size() > width && width > 8) {
        // Each turn shortens the line by `width` - 8. At width 40, a line of 100 characters leaves
        // 60 + 8 = 68, then 28 + 8 = 36, giving lines of 40, 40 and 36.
        lines.push_back(line.substr(0, width));
        line = std::string(8, ' ') + line.substr(width);
    }
    lines.push_back(std::move(line));
}

std::string firstChars(const std::string& text, std::size_t n) {
    return text.substr(0, std::min(n, text.size()));
}

}  // namespace

int annotationCount(const AnnotationTables& t, AnnotationKind kind) {
    switch (kind) {
        case AnnotationKind::Label:
            return static_cast<int>(t.addressLabels.size());
        case AnnotationKind::Code:
            return static_cast<int>(t.codeDescriptions.size());
        case AnnotationKind::Data:
            return static_cast<int>(t.dataDescriptions.size());
    }
    // Reached only by a value that is none of the three kinds.
    return 0;
}

int annotationTotal(const AnnotationTables& t) {
    return annotationCount(t, AnnotationKind::Label) + annotationCount(t, AnnotationKind::Code) +
           annotationCount(t, AnnotationKind::Data);
}

bool addLabel(AnnotationTables& t, std::int32_t address, std::string label) {
    return append(t.addressLabels, AddressLabel{address, std::move(label)});
}

bool addDescription(AnnotationTables& t, AnnotationKind kind, std::int32_t start, std::int32_t end,
                    std::string description) {
    // Every kind but Code lands in the data table, so a label must be sent to addLabel before this
    // point, as addAnnotation does.
    auto& table = kind == AnnotationKind::Code ? t.codeDescriptions : t.dataDescriptions;
    return append(table, RangeDescription{start, end, std::move(description)});
}

namespace {

// "XXXX-YYYY" as its two numbers.
std::pair<std::int32_t, std::int32_t> rangeOf(const std::string& text) {
    const std::string_view t(text);
    // The second number starts at 5, past the dash: "8000-80FF" gives 8000h and 80FFh. The min
    // keeps substr from throwing on a text shorter than five characters; the second part is then
    // empty. The order of the two numbers is not checked here.
    return {parseHex(t.substr(0, 4)), parseHex(t.substr(std::min<std::size_t>(5, t.size()), 4))};
}

}  // namespace

// The texts are not validated here, so they must have gone through the normalise functions first.
// False comes back from append when the table is full.
bool addAnnotation(AnnotationTables& t, AnnotationKind kind, std::string first, std::string second) {
    if (kind == AnnotationKind::Label) return addLabel(t, parseHex(first), std::move(second));
    const auto [start, end] = rangeOf(first);
    return addDescription(t, kind, start, end, std::move(second));
}

// `index` is not checked: it must lie between 0 and annotationCount - 1 for this kind, otherwise
// the access is undefined. The same holds for setEntryPlace.
std::string entryPlace(const AnnotationTables& t, AnnotationKind kind, int index) {
    const auto i = static_cast<std::size_t>(index);
    switch (kind) {
        case AnnotationKind::Label: return hex4(t.addressLabels[i].address);
        case AnnotationKind::Code: return rangeText(t.codeDescriptions[i]);
        case AnnotationKind::Data: return rangeText(t.dataDescriptions[i]);
    }
    return {};
}

// Only the place changes; the entry keeps its text and its position, since the tables are not
// sorted by address.
void setEntryPlace(AnnotationTables& t, AnnotationKind kind, int index, const std::string& text) {
    const auto i = static_cast<std::size_t>(index);
    if (kind == AnnotationKind::Label) {
        t.addressLabels[i].address = parseHex(text);
        return;
    }
    RangeDescription& d = kind == AnnotationKind::Code ? t.codeDescriptions[i] : t.dataDescriptions[i];
    std::tie(d.start, d.end) = rangeOf(text);
}

// Later entries shift down by one, so picker entries built earlier no longer match this table and
// have to be built again.
void deleteAnnotation(AnnotationTables& t, AnnotationKind kind, int index) {
    switch (kind) {
        case AnnotationKind::Label:
            erase(t.addressLabels, index);
            break;
        case AnnotationKind::Code:
            erase(t.codeDescriptions, index);
            break;
        case AnnotationKind::Data:
            erase(t.dataDescriptions, index);
            break;
    }
}

// The pointer leads into the table's own vector, so it must not be kept across adding or deleting
// a label.
const AddressLabel* labelNamed(const AnnotationTables& t, std::string_view name) {
    const std::string wanted = toUpper(name);
    for (const auto& entry : t.addressLabels)
        if (toUpper(entry.label) == wanted) return &entry;
    return nullptr;
}

std::optional<std::string> normaliseLabelAddress(std::string_view text) {
    std::string upper = toUpper(text);
    // The length test also protects the padding below: with more than four characters, 4 - size
    // would wrap round to a huge unsigned count.
    if (upper.empty() || upper.size() > 4 || !allHex(upper)) return std::nullopt;
    return std::string(4 - upper.size(), '0') + upper;
}

std::optional<std::string> normaliseDescriptionRange(std::string_view text) {
    std::string upper = toUpper(text);
    // The length comes first so that upper[4] and both views stay inside the text. A range of one
    // address, such as 8000-8000, is accepted.
    if (upper.size() != 9 || upper[4] != '-') return std::nullopt;
    std::string_view start = std::string_view(upper).substr(0, 4);
    std::string_view end = std::string_view(upper).substr(5, 4);
    // Four upper-case hex digits compare as text in numeric order.
    if (!allHex(start) || !allHex(end) || end < start) return std::nullopt;
    return upper;
}

std::vector<std::string> buildAnnotationListing(const AnnotationTables& t, int width) {
    // A negative width becomes 0, which addWrapped treats as no wrapping.
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    std::vector<std::string> lines;
    if (!t.addressLabels.empty()) {
        lines.push_back("Address Labels:");
        lines.emplace_back();
        for (const auto& e : t.addressLabels)
            addWrapped(lines, printable("  " + hex4(e.address) + "  " + e.label), w);
    }
    // An empty table gives no heading. The blank line before the heading comes even when there are
    // no labels, so the listing can then begin with it.
    auto ranges = [&](const std::vector<RangeDescription>& table, const char* heading) {
        if (table.empty()) return;
        lines.emplace_back();
        lines.push_back(heading);
        lines.emplace_back();
        for (const auto& e : table) addWrapped(lines, printable("  " + rangeText(e) + "  " + e.description), w);
    };
    ranges(t.codeDescriptions, "Code Labels:");
    ranges(t.dataDescriptions, "Data Labels:");
    return lines;
}

std::vector<std::string> buildPickerRows(const AnnotationTables& t, std::vector<PickerEntry>* entries) {
    std::vector<std::string> rows;
    if (entries) entries->clear();
    // Rows and entries grow together, so the entry at a row's position names its table and index.
    // `entries` may be null when only the texts are wanted.
    auto add = [&](std::string row, AnnotationKind kind, std::size_t index) {
        rows.push_back(std::move(row));
        if (entries) entries->push_back({kind, static_cast<int>(index)});
    };
    // The prefixes and blanks put every entry's text at the 19th character.
    for (std::size_t i = 0; i < t.addressLabels.size(); ++i) {
        const auto& e = t.addressLabels[i];
        // 7 characters of prefix, 4 of address and 7 blanks make 18; the range rows reach the same
        // 18 with 7 + 9 + 2.
        add(printable("Label: " + hex4(e.address) + std::string(7, ' ') + firstChars(e.label, 57)),
            AnnotationKind::Label, i);
    }
    for (std::size_t i = 0; i < t.codeDescriptions.size(); ++i) {
        const auto& e = t.codeDescriptions[i];
        add(printable("Code : " + rangeText(e) + "  " + firstChars(e.description, 57)), AnnotationKind::Code, i);
    }
    // The index starts again from 0 in each table, so it identifies an entry only together with
    // its kind.
    for (std::size_t i = 0; i < t.dataDescriptions.size(); ++i) {
        const auto& e = t.dataDescriptions[i];
        add(printable("Data : " + rangeText(e) + "  " + firstChars(e.description, 57)), AnnotationKind::Data, i);
    }
    return rows;
}

}  // namespace qelt
