/*
 * Turns a list of wanted code and data blocks, plus the labels of the tables, into the text of a
 * control file. buildControlFile gets the blocks from its caller or from describedBlocks and sorts
 * the label names by address. layOutControlBlocks then settles overlaps, adds blocks for uncovered
 * labels and reports the labels inside instructions. The text is written in one pass in which
 * blocks and labels advance together, so both lists have to be in address order.
 * executionMapBlocks makes another list of blocks, from executed addresses, in the form the
 * three-argument overload takes.
 */
#include "report/control_file_writer.h"

#include <algorithm>

#include "annotations/control_file.h"
#include "machine/execution_map.h"
#include "tables/hex.h"
#include "tables/outside_text.h"
#include "z80/decode.h"

namespace qelt {

namespace {

constexpr std::int32_t LAST_ADDRESS = 0xFFFF;

std::string controlAddress(std::int32_t address) { return "$" + hex4(address); }

// The first block of `wanted` (in its order of precedence) of `kind` that covers `address`.
const ControlBlock* covering(const std::vector<ControlBlock>& wanted, char kind, std::int32_t address) {
    for (const ControlBlock& b : wanted)
        if (b.kind == kind && b.start <= address && address <= b.end) return &b;
    return nullptr;
}

// The labels inside c block `block` (those after its start, from `labels[first]` on) that no
// instruction starts at, decoding from the block's start as the Z80 runs the code.
void findLabelsInsideInstructions(const MemoryImage& memory, const ControlBlock& block,
                                  const std::vector<std::pair<std::int32_t, std::string>>& labels, std::size_t first,
                                  std::vector<LabelInsideInstruction>& inside) {
    // The decoding position carries over from one label to the next, so the block is decoded once
    // however many labels it holds. This relies on labels in ascending order.
    std::int32_t at = block.start;
    for (std::size_t i = first; i < labels.size() && labels[i].first <= block.end; ++i) {
        const std::int32_t label = labels[i].first;
        std::int32_t instruction = at;
        while (at < label) {
            instruction = at;
            at = decodeInstruction(memory, at, DecodeOptions{.fullIndex = true}).next;
        }
        // The loop stops at the first instruction boundary at or past the label. With a three-byte
        // instruction at 8000h, a label at 8001h leaves the position at 8003h and is reported.
        if (at != label) inside.push_back({label, labels[i].second, instruction});
    }
}

}  // namespace

std::vector<ControlBlock> describedBlocks(const AnnotationTables& tables) {
    std::vector<ControlBlock> blocks;
    for (const auto* table : {&tables.codeDescriptions, &tables.dataDescriptions})
        for (const RangeDescription& d : *table) {
            DescribedRange r = describedRange(d);
            blocks.push_back({r.start, r.end, table == &tables.codeDescriptions ? 'c' : 'b', d.description});
        }
    return blocks;
}

std::vector<ControlBlock> layOutControlBlocks(const MemoryImage& memory, std::vector<ControlBlock> wanted,
                                              const std::vector<std::pair<std::int32_t, std::string>>& labels,
                                              std::vector<LabelInsideInstruction>* inside) {
    // A copy is cut and sorted here, as covering() below needs the wanted blocks uncut and in
    // their order of precedence.
    std::vector<ControlBlock> blocks = wanted;
    // Stability keeps the order of precedence among equal starts, so the erase below keeps a code
    // description over a data description that starts with it.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const ControlBlock& a, const ControlBlock& b) { return a.start < b.start; });
    blocks.erase(std::unique(blocks.begin(), blocks.end(),
                             [](const ControlBlock& a, const ControlBlock& b) { return a.start == b.start; }),
                 blocks.end());
    // Starts now differ, so a cut block keeps at least one byte. 8000h-80FFh before 8010h-801Fh
    // becomes 8000h-800Fh, and 8020h-80FFh is left to no block.
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
        blocks[i].end = std::min(blocks[i].end, blocks[i + 1].start - 1);

    // A block of its own for every label that no block covers.
    std::vector<ControlBlock> own;
    std::size_t next = 0;  // the first block that does not end before the label
    for (const auto& [address, name] : labels) {
        while (next < blocks.size() && blocks[next].end < address) ++next;
        // The second test skips a label that lies in the block just made for an earlier label.
        if ((next < blocks.size() && blocks[next].start <= address) || (!own.empty() && own.back().end >= address))
            continue;
        ControlBlock block{address, address, 'b', "", true};
        // The uncut ranges decide here: in the example above, a label at 8030h gets a block
        // 8030h-80FFh of the kind of the wide range.
        if (const ControlBlock* code = covering(wanted, 'c', address)) {
            block.kind = 'c';
            block.end = code->end;
        } else if (const ControlBlock* data = covering(wanted, 'b', address)) {
            block.end = data->end;
        }
        if (next < blocks.size()) block.end = std::min(block.end, blocks[next].start - 1);
        own.push_back(std::move(block));
    }
    std::vector<ControlBlock> all;
    all.reserve(blocks.size() + own.size());
    std::merge(blocks.begin(), blocks.end(), own.begin(), own.end(), std::back_inserter(all),
               [](const ControlBlock& a, const ControlBlock& b) { return a.start < b.start; });

    if (inside) {
        std::size_t label = 0;
        for (const ControlBlock& b : all) {
            while (label < labels.size() && labels[label].first <= b.start) ++label;
            if (b.kind == 'c') findLabelsInsideInstructions(memory, b, labels, label, *inside);
        }
    }
    return all;
}

std::vector<ControlBlock> executionMapBlocks(const MemoryImage& memory, std::span<const std::uint32_t> executed) {
    std::vector<ControlBlock> blocks;
    // The first address not yet in a block. The runs have to come in ascending order.
    std::int32_t next = MEMORY_START;
    for (const MemoryRange& code : executedCode(memory, executed)) {
        if (code.start > next) blocks.push_back({next, code.start - 1, 'b', ""});
        blocks.push_back({code.start, code.end, 'c', ""});
        next = code.end + 1;
    }
    // Without any run, this is one b block over the whole range.
    if (next <= MEMORY_END) blocks.push_back({next, MEMORY_END, 'b', ""});
    return blocks;
}

ControlFile buildControlFile(const MemoryImage& memory, const AnnotationTables& tables) {
    return buildControlFile(memory, tables, describedBlocks(tables));
}

ControlFile buildControlFile(const MemoryImage& memory, const AnnotationTables& tables,
                             std::vector<ControlBlock> wanted) {
    AssemblerNames names;
    const std::map<std::int32_t, std::string> byAddress = assemblerLabelNames(tables, names);
    const std::vector<std::pair<std::int32_t, std::string>> labels(byAddress.begin(), byAddress.end());
    ControlFile file;
    const std::vector<ControlBlock> blocks =
        layOutControlBlocks(memory, std::move(wanted), labels, &file.labelsInsideInstructions);

    std::string& out = file.text;
    auto line = [&out](std::string_view text) {
        out += text;
        out += '\n';
    };
    // Shared by all blocks. Each label lies in some block after the layout, so the index cannot
    // stick at a label between two blocks.
    std::size_t label = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ControlBlock& b = blocks[i];
        const std::string at = controlAddress(b.start);
        if (i == 0) line("@ " + at + " start");
        if (i == 0 || blocks[i - 1].end + 1 != b.start) line("@ " + at + " org");
        if (label < labels.size() && labels[label].first == b.start) line("@ " + at + " label=" + labels[label++].second);
        if (b.forLabel) line(LABEL_BLOCK_MARK);
        std::string title = controlFileText(b.title);
        line(std::string(1, b.kind) + " " + at + (title.empty() ? "" : " " + title));
        for (; label < labels.size() && labels[label].first <= b.end; ++label) {
            line("@ " + controlAddress(labels[label].first) + " label=" + labels[label].second);
            // A DEFB statement starts at the label, so that it has one to stand on.
            if (b.kind == 'b') line("B " + controlAddress(labels[label].first));
        }
        // A block ending at 80FFh before one at 8200h gets an i line for 8100h, and the later
        // block an org line.
        const bool continued = i + 1 < blocks.size() && blocks[i + 1].start == b.end + 1;
        if (!continued && b.end < LAST_ADDRESS) line("i " + controlAddress(b.end + 1));
    }
    return file;
}

}  // namespace qelt
