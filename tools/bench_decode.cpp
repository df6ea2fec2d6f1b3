// How long one page of the Assembly view takes to decode: 21 instructions of ordinary code
// with a table of address labels to search for every address operand.
#include <benchmark/benchmark.h>

#include <vector>

#include "snapshot/memory.h"
#include "annotations/tables.h"
#include "tables/text.h"
#include "z80/decode.h"
#include "z80/format.h"
#include "z80/references.h"

namespace {

using namespace qelt;

// A routine that clears the screen attributes, prints through the ROM and loops.
const std::vector<int> CODE = {
    0xF3,                    // DI
    0x21, 0x00, 0x58,        // LD   HL,5800
    0x11, 0x01, 0x58,        // LD   DE,5801
    0x01, 0xFF, 0x02,        // LD   BC,02FF
    0x36, 0x38,              // LD   (HL),38
    0xED, 0xB0,              // LDIR
    0xDD, 0x21, 0x00, 0x80,  // LD   IX,8000
    0xDD, 0x7E, 0x05,        // LD   A,(IX+05)
    0xFE, 0x0D,              // CP   0D
    0x28, 0x08,              // JR   Z,+8
    0xD7,                    // RST  10H
    0xCD, 0x6B, 0x0D,        // CALL 0D6B
    0x3A, 0x3C, 0x5C,        // LD   A,(5C3C)
    0xDD, 0xCB, 0x01, 0x46,  // BIT  0,(IX+01)
    0x20, 0xF0,              // JR   NZ,-16
    0x2A, 0x4B, 0x5C,        // LD   HL,(5C4B)
    0xCD, 0x00, 0x90,        // CALL 9000
    0x10, 0xEA,              // DJNZ -22
    0xCB, 0x27,              // SLA  A
    0xED, 0x52,              // SBC  HL,DE
    0xC3, 0x00, 0x80,        // JP   8000
    0xFB,                    // EI
    0xC9,                    // RET
};

struct Page {
    MemoryImage memory;
    AnnotationTables annotations;
    Page() {
        for (std::size_t i = 0; i < CODE.size(); ++i) memory.writeByte(0x8000 + static_cast<int>(i), CODE[i]);
        // Fifty labels; only the last two name addresses that the page uses.
        for (int i = 0; i < 48; ++i) {
            std::string label = "L";
            label += std::to_string(i);
            annotations.addressLabels.push_back({0xA000 + 16 * i, label});
        }
        annotations.addressLabels.push_back({0x8000, "START"});
        annotations.addressLabels.push_back({0x9000, "PRINT"});
    }
};

// Decoded and formatted into one reused buffer, as the main page does.
void decodePage(benchmark::State& state) {
    Page page;
    std::string text;
    for (auto _ : state) {
        const AddressLabels labels(page.annotations);
        std::int32_t a = 0x8000;
        for (int row = 0; row < 21; ++row) {
            const DecodedInstruction d = decodeInstruction(page.memory, a);
            text.clear();
            benchmark::DoNotOptimize(appendInstructionText(text, d, labels));
            benchmark::DoNotOptimize(text.data());
            a = d.next;
        }
    }
    state.SetLabel("21 instructions");
}
BENCHMARK(decodePage);

// The expanded view and the report also put ROM routine names in.
void decodePageWithRomNames(benchmark::State& state) {
    Page page;
    std::string text;
    for (auto _ : state) {
        const AddressLabels labels(page.annotations);
        std::int32_t a = 0x8000;
        for (int row = 0; row < 21; ++row) {
            const DecodedInstruction d = decodeInstruction(page.memory, a);
            text.clear();
            benchmark::DoNotOptimize(appendInstructionText(text, d, labels, {.romNames = true}));
            benchmark::DoNotOptimize(text.data());
            a = d.next;
        }
    }
    state.SetLabel("21 instructions");
}
BENCHMARK(decodePageWithRomNames);

// Key R on a 48K snapshot of code: every byte offset decoded, and the rows of what refers to
// the address made, as the list shows them.
void crossReferences48K(benchmark::State& state) {
    Page page;
    for (std::int32_t a = MEMORY_START; a <= MEMORY_END; ++a)
        page.memory.writeByte(a, CODE[static_cast<std::size_t>(a - MEMORY_START) % CODE.size()]);
    std::string text;
    std::size_t rows = 0;
    for (auto _ : state) {
        const std::vector<CrossReference> found = findReferences(page.memory, 0x8000, {.fullIndex = true});
        const AddressLabels labels(page.annotations);
        for (const CrossReference& r : found) {
            text.clear();
            appendInstructionText(text, decodeInstruction(page.memory, r.from, {.fullIndex = true}), labels,
                                  {.romNames = true, .signedDisplacements = true});
            benchmark::DoNotOptimize(text.data());
        }
        rows = found.size();
    }
    state.SetLabel(std::to_string(rows) + " references in 48K");
}
BENCHMARK(crossReferences48K)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
