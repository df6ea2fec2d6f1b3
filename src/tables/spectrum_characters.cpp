/*
 * Builds, at compile time, the table that gives each Spectrum character code its listing text. The
 * sparse rows in ROWS are the source; buildTable spreads them over 256 slots indexed by code, and
 * the static assertions stop the build if the rows are out of order or sample entries are wrong.
 * Both forms are then published under the names the header declares, so nothing has to be set up
 * at run time.
 */
#include "tables/spectrum_characters.h"

namespace qelt {

namespace {

// 16-23: the control codes, whose tag the lister closes with the operand and "}".
// 32-126: the character set, where the Spectrum differs from ASCII at 39 (shown as a comma),
// 92 (a slash), 96 (the pound sign, CP437 9Ch) and 126 (a dash). 127: the copyright sign.
// 144-164: the user-defined graphics. 165-255: the keywords. Code 34 has a row of its own
// whose text is filled in below.
constexpr std::array<SpectrumCharacterRow, SPECTRUM_CHARACTER_ROW_COUNT> ROWS = {{
    {16, "{INK"},     {17, "{PAPER"},   {18, "{FLASH"},    {19, "{BRIGHT"}, {20, "{INVERSE"},
    {21, "{OVER"},    {22, "{AT"},      {23, "{TAB"},      {32, " "},       {33, "!"},
    {34, ""},         {35, "#"},        {36, "$"},         {37, "%"},       {38, "&"},
    {39, ","},        {40, "("},        {41, ")"},         {42, "*"},       {43, "+"},
    {44, ","},        {45, "-"},        {46, "."},         {47, "/"},       {48, "0"},
    {49, "1"},        {50, "2"},        {51, "3"},         {52, "4"},       {53, "5"},
    {54, "6"},        {55, "7"},        {56, "8"},         {57, "9"},       {58, ":"},
    {59, ";"},        {60, "<"},        {61, "="},         {62, ">"},       {63, "?"},
    {64, "@"},        {65, "A"},        {66, "B"},         {67, "C"},       {68, "D"},
    {69, "E"},        {70, "F"},        {71, "G"},         {72, "H"},       {73, "I"},
    {74, "J"},        {75, "K"},        {76, "L"},         {77, "M"},       {78, "N"},
    {79, "O"},        {80, "P"},        {81, "Q"},         {82, "R"},       {83, "S"},
    {84, "T"},        {85, "U"},        {86, "V"},         {87, "W"},       {88, "X"},
    {89, "Y"},        {90, "Z"},        {91, "["},         {92, "/"},       {93, "]"},
    {94, "^"},        {95, "_"},        {96, "\x9C"},      {97, "a"},       {98, "b"},
    {99, "c"},        {100, "d"},       {101, "e"},        {102, "f"},      {103, "g"},
    {104, "h"},       {105, "i"},       {106, "j"},        {107, "k"},      {108, "l"},
    {109, "m"},       {110, "n"},       {111, "o"},        {112, "p"},      {113, "q"},
    {114, "r"},       {115, "s"},       {116, "t"},        {117, "u"},      {118, "v"},
    {119, "w"},       {120, "x"},       {121, "y"},        {122, "z"},      {123, "{"},
    {124, "|"},       {125, "}"},       {126, "-"},        {127, "[c]"},    {144, "{a}"},
    {145, "{b}"},     {146, "{c}"},     {147, "{d}"},      {148, "{e}"},    {149, "{f}"},
    {150, "{g}"},     {151, "{h}"},     {152, "{i}"},      {153, "{j}"},    {154, "{k}"},
    {155, "{l}"},     {156, "{m}"},     {157, "{n}"},      {158, "{o}"},    {159, "{p}"},
    {160, "{q}"},     {161, "{r}"},     {162, "{s}"},      {163, "{t}"},    {164, "{u}"},
    {165, "RND"},     {166, "INKEY$"},  {167, "PI"},       {168, "FN"},     {169, "POINT"},
    {170, "SCREEN$"}, {171, "ATTR"},    {172, "AT"},       {173, "TAB"},    {174, "VAL$"},
    {175, "CODE"},    {176, "VAL"},     {177, "LEN"},      {178, "SIN"},    {179, "COS"},
    {180, "TAN"},     {181, "ASN"},     {182, "ACS"},      {183, "ATN"},    {184, "LN"},
    {185, "EXP"},     {186, "INT"},     {187, "SQR"},      {188, "SGN"},    {189, "ABS"},
    {190, "PEEK"},    {191, "IN"},      {192, "USR"},      {193, "STR$"},   {194, "CHR$"},
    {195, "NOT"},     {196, "BIN"},     {197, "OR"},       {198, "AND"},    {199, "<="},
    {200, ">="},      {201, "<>"},      {202, "LINE"},     {203, "THEN"},   {204, "TO"},
    {205, "STEP"},    {206, "DEF FN"},  {207, "CAT"},      {208, "FORMAT"}, {209, "MOVE"},
    {210, "ERASE"},   {211, "OPEN #"},  {212, "CLOSE #"},  {213, "MERGE"},  {214, "VERIFY"},
    {215, "BEEP"},    {216, "CIRCLE"},  {217, "INK"},      {218, "PAPER"},  {219, "FLASH"},
    {220, "BRIGHT"},  {221, "INVERSE"}, {222, "OVER"},     {223, "OUT"},    {224, "LPRINT"},
    {225, "LLIST"},   {226, "STOP"},    {227, "READ"},     {228, "DATA"},   {229, "RESTORE"},
    {230, "NEW"},     {231, "BORDER"},  {232, "CONTINUE"}, {233, "DIM"},    {234, "REM"},
    {235, "FOR"},     {236, "GO TO"},   {237, "GO SUB"},   {238, "INPUT"},  {239, "LOAD"},
    {240, "LIST"},    {241, "LET"},     {242, "PAUSE"},    {243, "NEXT"},   {244, "POKE"},
    {245, "PRINT"},   {246, "PLOT"},    {247, "RUN"},      {248, "SAVE"},   {249, "RANDOMIZE"},
    {250, "IF"},      {251, "CLS"},     {252, "DRAW"},     {253, "CLEAR"},  {254, "RETURN"},
    {255, "COPY"},
}};

// Code 34 is given the double quote once the rows are in place.
constexpr SpectrumCharacterRow QUOTE_ENTRY = {34, "\""};

// Starts with 256 empty texts and copies each row into the slot of its code, so a code without a
// row stays empty and a lookup needs no search. The row for 245, for example, puts "PRINT" in slot
// 245. A code is one byte, so it cannot index past the table.
constexpr std::array<SpectrumCharacterText, 256> buildTable() {
    std::array<SpectrumCharacterText, 256> table{};
    for (const SpectrumCharacterRow& row : ROWS) table[row.code] = row.text;
    // Has to follow the loop: ROWS holds a row for code 34 too, which would otherwise overwrite
    // the quote.
    table[QUOTE_ENTRY.code] = QUOTE_ENTRY.text;
    return table;
}

// Compares each code with the one before it and fails on an equal one as well, so success also
// means that no code is listed twice and no row replaces another in buildTable.
constexpr bool rowsAscend() {
    for (std::size_t i = 1; i < ROWS.size(); ++i)
        if (ROWS[i].code <= ROWS[i - 1].code) return false;
    return true;
}

// Being constexpr, it is worked out by the compiler, which lets the assertions below read its
// entries.
constexpr std::array<SpectrumCharacterText, 256> TABLE = buildTable();

// The array's size is fixed by its type, so this ties the header's constant to 216 = 8 control
// codes + 96 characters + 112 graphics and keywords. It does not count the rows written out.
static_assert(ROWS.size() == 216);
// Also catches a missing row: the array would be filled up at its end with a row of code 0, which
// does not come after 255.
static_assert(rowsAscend());
// Samples from the gaps between the groups of rows: below 16, and both ends of 128-143.
static_assert(TABLE[14].empty() && TABLE[128].empty() && TABLE[143].empty());
// The codes whose text is easily mistaken: the quote that is filled in separately, and places
// where the Spectrum differs from ASCII.
static_assert(TABLE[34] == "\"" && TABLE[39] == "," && TABLE[96] == "\x9C" && TABLE[127] == "[c]");
// Both ends of the graphics: the letter is "a" plus the code less 144, so 164 is 20 letters on,
// "u".
static_assert(TABLE[144] == "{a}" && TABLE[164] == "{u}");
// The first and last keywords and one between them, so that a keyword paired with a neighbour's
// code is likely to show up here.
static_assert(TABLE[165] == "RND" && TABLE[206] == "DEF FN" && TABLE[255] == "COPY");

}  // namespace

// A constexpr object at namespace scope is normally private to its source file; the extern
// declarations in the included header are what make these two visible to others.
constexpr std::array<SpectrumCharacterRow, SPECTRUM_CHARACTER_ROW_COUNT> SpectrumCharacterRows = ROWS;
constexpr std::array<SpectrumCharacterText, 256> SpectrumCharacterTable = TABLE;

}  // namespace qelt
