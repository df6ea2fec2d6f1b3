#include "annotations/annotations.h"

#include <gtest/gtest.h>

using namespace qelt;
using Lines = std::vector<std::string>;

TEST(AnnotationTables, AddingStopsAtTheCapacityOfEachTable) {
    AnnotationTables t;
    for (int i = 0; i < MAX_ANNOTATIONS; ++i)
        ASSERT_TRUE(addAnnotation(t, AnnotationKind::Code, "4000-4001", "c"));
    EXPECT_FALSE(addAnnotation(t, AnnotationKind::Code, "4000-4001", "one too many"));
    EXPECT_EQ(annotationCount(t, AnnotationKind::Code), MAX_ANNOTATIONS);
    EXPECT_TRUE(addAnnotation(t, AnnotationKind::Label, "4000", "L"));
    EXPECT_TRUE(addAnnotation(t, AnnotationKind::Data, "4000-4001", "d"));
    EXPECT_EQ(annotationTotal(t), MAX_ANNOTATIONS + 2);
}

TEST(AnnotationTables, DeletingMovesTheLaterEntriesUp) {
    AnnotationTables t;
    for (const char* name : {"A", "B", "C", "D"}) addAnnotation(t, AnnotationKind::Label, "4000", name);
    deleteAnnotation(t, AnnotationKind::Label, 1);
    deleteAnnotation(t, AnnotationKind::Label, 7);  // no such entry: nothing happens
    ASSERT_EQ(t.addressLabels.size(), 3u);
    EXPECT_EQ(t.addressLabels[0].label, "A");
    EXPECT_EQ(t.addressLabels[1].label, "C");
    EXPECT_EQ(t.addressLabels[2].label, "D");
}

TEST(AnnotationTables, LookupsTakeTheFirstMatchingEntry) {
    AnnotationTables t;
    t.addressLabels = {{"0C35", "first"}, {"8000", "Main"}, {"0C35", "second"}};
    ASSERT_NE(labelForAddress(t, "0C35"), nullptr);
    EXPECT_EQ(labelForAddress(t, "0C35")->label, "first");
    EXPECT_EQ(labelForAddress(t, "C35"), nullptr);
    EXPECT_EQ(labelForAddress(t, "0c35"), nullptr);
    ASSERT_NE(labelNamed(t, "MAIN"), nullptr);
    EXPECT_EQ(labelNamed(t, "mAiN")->address, "8000");
    EXPECT_EQ(labelNamed(t, "Mai"), nullptr);
}

TEST(AnnotationTables, LabelAddressForms) {
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"c35", "0C35"},   {"0c35", "0C35"},  {"FFFF", "FFFF"},  {"0", "0000"}, {"ab", "00AB"},
        {"12G4", nullptr}, {" c35", nullptr}, {"c 35", nullptr}, {"", nullptr}, {"12345", nullptr},
    };
    for (const auto& c : cases) {
        auto got = normaliseLabelAddress(c.typed);
        if (c.stored) {
            ASSERT_TRUE(got.has_value()) << c.typed;
            EXPECT_EQ(*got, c.stored);
        } else {
            EXPECT_FALSE(got.has_value()) << c.typed;
        }
    }
}

TEST(AnnotationTables, RangeForms) {
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"4000-4000", "4000-4000"}, {"4000-40ff", "4000-40FF"}, {"0000-FFFF", "0000-FFFF"},
        {"4000-3FFF", nullptr},     {"4000 5000", nullptr},     {"400-5000", nullptr},
        {"4000-500", nullptr},      {"40G0-5000", nullptr},     {"4000-50G0", nullptr},
        {"4000-50000", nullptr},    {"4000+5000", nullptr},     {"", nullptr},
    };
    for (const auto& c : cases) {
        auto got = normaliseRange(c.typed);
        if (c.stored) {
            ASSERT_TRUE(got.has_value()) << c.typed;
            EXPECT_EQ(*got, c.stored);
        } else {
            EXPECT_FALSE(got.has_value()) << c.typed;
        }
    }
}

TEST(AnnotationListing, SectionsAppearOnlyForTablesWithEntries) {
    AnnotationTables t;
    EXPECT_TRUE(buildAnnotationListing(t, 40).empty());

    t.dataDescriptions = {{"5B00-5BFF", "buffer"}};
    EXPECT_EQ(buildAnnotationListing(t, 40), (Lines{"", "Data Labels:", "", "  5B00-5BFF  buffer"}));

    t.codeDescriptions = {{"4000-40FF", "code"}};
    t.addressLabels = {{"C350", "START"}, {"0000", ""}};
    EXPECT_EQ(buildAnnotationListing(t, 40),
              (Lines{"Address Labels:", "", "  C350  START", "  0000  ", "", "Code Labels:", "",
                     "  4000-40FF  code", "", "Data Labels:", "", "  5B00-5BFF  buffer"}));

    t.addressLabels.clear();
    t.dataDescriptions.clear();
    EXPECT_EQ(buildAnnotationListing(t, 40), (Lines{"", "Code Labels:", "", "  4000-40FF  code"}));
}

TEST(AnnotationListing, LongEntriesWrapBehindEightBlanks) {
    std::string text;
    for (int i = 0; i < 70; ++i) text += static_cast<char>('a' + i % 26);
    AnnotationTables t;
    t.codeDescriptions = {{"4000-40FF", text}};
    Lines lines = buildAnnotationListing(t, 40);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "  4000-40FF  " + text.substr(0, 27));
    EXPECT_EQ(lines[4], "        " + text.substr(27, 32));
    EXPECT_EQ(lines[5], "        " + text.substr(59));
    EXPECT_EQ(lines[5].size(), 19u);

    // At width 77 a line of exactly 77 characters stays whole.
    t.codeDescriptions[0].description = std::string(64, 'x');
    EXPECT_EQ(buildAnnotationListing(t, 77).size(), 4u);
    t.codeDescriptions[0].description += "y";
    Lines wide = buildAnnotationListing(t, 77);
    ASSERT_EQ(wide.size(), 5u);
    EXPECT_EQ(wide[4], "        y");

    // A label read from a file may be long; it wraps the same way.
    t.clear();
    t.addressLabels = {{"4000", std::string(40, 'L')}};
    EXPECT_EQ(buildAnnotationListing(t, 40), (Lines{"Address Labels:", "", "  4000  " + std::string(32, 'L'),
                                                    "        " + std::string(8, 'L')}));
}

TEST(AnnotationPicker, RowsPutEveryTextAtTheNineteenthCharacter) {
    AnnotationTables t;
    t.addressLabels = {{"C350", "START"}, {"8000", std::string(60, 'L')}};
    t.codeDescriptions = {{"4000-40FF", std::string(57, 'c') + "cut"}};
    t.dataDescriptions = {{"5B00-5BFF", "buffer"}};
    std::vector<PickerEntry> entries;
    Lines rows = buildPickerRows(t, &entries);
    EXPECT_EQ(rows, (Lines{"Label: C350       START", "Label: 8000       " + std::string(57, 'L'),
                           "Code : 4000-40FF  " + std::string(57, 'c'), "Data : 5B00-5BFF  buffer"}));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].kind, AnnotationKind::Label);
    EXPECT_EQ(entries[1].index, 1);
    EXPECT_EQ(entries[2].kind, AnnotationKind::Code);
    EXPECT_EQ(entries[2].index, 0);
    EXPECT_EQ(entries[3].kind, AnnotationKind::Data);
    EXPECT_EQ(entries[3].index, 0);
}
