#!/usr/bin/env python3
"""Writes src/tables/opcodes.cpp, the Z80 opcode templates of the disassembler.

Columns 1 (no prefix) and 4 (ED) are written out below as data. Columns 2 (DD), 3 (CB) and
5 (DD CB) follow from them by the rules coded here. The generated file is committed: the
program reads it, not this script. Run from anywhere:

    tools/gen_opcodes.py            # rewrites src/tables/opcodes.cpp
    tools/gen_opcodes.py --check    # fails when the committed file is out of date
"""

import pathlib
import sys

# Column 1: the unprefixed instruction set, eight rows per line.
COLUMN1 = [
    "NOP", "LD   BC,nn", "LD   (BC),A", "INC  BC", "INC  B", "DEC  B", "LD   B,n", "RLCA",
    "EX   AF,AF'", "ADD  HL,BC", "LD   A,(BC)", "DEC  BC", "INC  C", "DEC  C", "LD   C,n", "RRCA",
    "DJNZ d", "LD   DE,nn", "LD   (DE),A", "INC  DE", "INC  D", "DEC  D", "LD   D,n", "RLA",
    "JR   d", "ADD  HL,DE", "LD   A,(DE)", "DEC  DE", "INC  E", "DEC  E", "LD   E,n", "RRA",
    "JR   NZ,d", "LD   HL,nn", "LD   (nn),HL", "INC  HL", "INC  H", "DEC  H", "LD   H,n", "DAA",
    "JR   Z,d", "ADD  HL,HL", "LD   HL,(nn)", "DEC  HL", "INC  L", "DEC  L", "LD   L,n", "CPL",
    "JR   NC,d", "LD   SP,nn", "LD   (nn),A", "INC  SP", "INC  (HL)", "DEC  (HL)", "LD   (HL),n", "SCF",
    "JR   C,d", "ADD  HL,SP", "LD   A,(nn)", "DEC  SP", "INC  A", "DEC  A", "LD   A,n", "CCF",
]
REGS = ["B", "C", "D", "E", "H", "L", "(HL)", "A"]
for dst in REGS:
    for src in REGS:
        COLUMN1.append("HALT" if dst == src == "(HL)" else f"LD   {dst},{src}")
for op in ["ADD  A,", "ADC  A,", "SUB  ", "SBC  A,", "AND  ", "XOR  ", "OR   ", "CP   "]:
    for src in REGS:
        COLUMN1.append(op + src)
COLUMN1 += [
    "RET  NZ", "POP  BC", "JP   NZ,nn", "JP   nn", "CALL NZ,nn", "PUSH BC", "ADD  A,n", "RST  0",
    "RET  Z", "RET", "JP   Z,nn", "[Prefix]", "CALL Z,nn", "CALL nn", "ADC  A,n", "RST  8",
    "RET  NC", "POP  DE", "JP   NC,nn", "OUT  (n),A", "CALL NC,nn", "PUSH DE", "SUB  n", "RST  10H",
    "RET  C", "EXX", "JP   C,nn", "IN   A,(n)", "CALL C,nn", "[IX  Prefix]", "SBC  A,n", "RST  18H",
    "RET  PO", "POP  HL", "JP   PO,nn", "EX   (SP),HL", "CALL PO,nn", "PUSH HL", "AND  n", "RST  20H",
    "RET  PE", "JP   (HL)", "JP   PE,nn", "EX   DE,HL", "CALL PE,nn", "[Prefix]", "XOR  n", "RST  28H",
    "RET  P", "POP  AF", "JP   P,nn", "DI", "CALL P,nn", "PUSH AF", "OR   n", "RST  30H",
    "RET  M", "LD   SP,HL", "JP   M,nn", "EI", "CALL M,nn", "[IY  Prefix]", "CP   n", "RST  38H",
]

# Column 4: the ED set; rows 40h-7Fh and A0h-BFh, every other row "*NOP".
ED_40_7F = [
    "IN   B,(C)", "OUT  (C),B", "SBC  HL,BC", "LD   (nn),BC", "NEG", "RETN", "IM   0", "LD   I,A",
    "IN   C,(C)", "OUT  (C),C", "ADC  HL,BC", "LD   BC,(nn)", "*NEG", "RETI", "*IM   * (0?)", "LD   R,A",
    "IN   D,(C)", "OUT  (C),D", "SBC  HL,DE", "LD   (nn),DE", "*NEG", "*RETN", "IM   1", "LD   A,I",
    "IN   E,(C)", "OUT  (C),E", "ADC  HL,DE", "LD   DE,(nn)", "*NEG", "*RETI", "IM   2", "LD   A,R",
    "IN   H,(C)", "OUT  (C),H", "SBC  HL,HL", "LD   (nn),HL", "*NEG", "*RETN", "*IM   0", "RRD",
    "IN   L,(C)", "OUT  (C),L", "ADC  HL,HL", "LD   HL,(nn)", "*NEG", "*RETI", "*IM   * (0?)", "RLD",
    "*IN   X,(C)", "*OUT  (C),X(0)", "SBC  HL,SP", "LD   (nn),SP", "*NEG", "*RETN", "*IM   1", "*NOP",
    "IN   A,(C)", "OUT  (C),A", "ADC  HL,SP", "LD   SP,(nn)", "*NEG", "*RETI", "*IM   2", "*NOP",
]
ED_A0_BF = [
    "LDI", "CPI", "INI", "OUTI", "*NOP", "*NOP", "*NOP", "*NOP",
    "LDD", "CPD", "IND", "OUTD", "*NOP", "*NOP", "*NOP", "*NOP",
    "LDIR", "CPIR", "INIR", "OTIR", "*NOP", "*NOP", "*NOP", "*NOP",
    "LDDR", "CPDR", "INDR", "OTDR", "*NOP", "*NOP", "*NOP", "*NOP",
]
COLUMN4 = ["*NOP"] * 256
COLUMN4[0x40:0x80] = ED_40_7F
COLUMN4[0xA0:0xC0] = ED_A0_BF

SHIFTS = ["RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"]


def split(text):
    """Mnemonic and operand list of a column 1 text."""
    if " " not in text:
        return text, []
    mnemonic, operands = text.split(None, 1)
    return mnemonic, operands.split(",")


def join(mnemonic, operands):
    return mnemonic.ljust(5) + ",".join(operands) if operands else mnemonic


def ix_form(row, text):
    """Column 2: what DDh does to the column 1 instruction."""
    if row == 0xCB:
        return "*[See DDCB info]"  # DD CB is always taken as a prefix pair
    mnemonic, operands = split(text)
    uses_hl = any(o in ("HL", "H", "L", "(HL)") for o in operands)
    # EX DE,HL swaps with HL whatever prefix stands before it.
    if not uses_hl or row == 0xEB:
        return "+" + text
    if row == 0xE9:
        return "JP   (IX)"  # the jump goes to IX itself, not through memory
    if "(HL)" in operands:
        # The indexed form: H and L beside (IX+n) keep their meaning.
        return join(mnemonic, ["(IX+n)" if o == "(HL)" else o for o in operands])
    if "HL" in operands:
        return join(mnemonic, ["IX" if o == "HL" else o for o in operands])
    halves = {"H": "IXh", "L": "IXl"}
    return "*" + join(mnemonic, [halves.get(o, o) for o in operands])


def cb_form(row):
    """Column 3."""
    reg, bit, group = REGS[row % 8], (row // 8) % 8, row // 64
    if group == 0:
        return SHIFTS[row // 8].ljust(5) + reg
    return ["BIT", "RES", "SET"][group - 1].ljust(5) + f"{bit},{reg}"


def ddcb_form(row):
    """Column 5; the (HL) rows are the documented ones, the others also copy to a register."""
    reg, bit, group = REGS[row % 8], (row // 8) % 8, row // 64
    indexed = row % 8 == 6
    if group == 0:
        op = SHIFTS[row // 8]
        return op.ljust(5) + "(IX+n)" if indexed else f"*LD   {reg}," + op.ljust(4) + "(IX+n)"
    if group == 1:
        return ("" if indexed else "*") + f"BIT  {bit},(IX+n)"
    op = "RES" if group == 2 else "SET"
    return op.ljust(5) + f"{bit},(IX+n)" if indexed else f"*LD   {reg},{op} {bit},(IX+n)"


def table():
    assert len(COLUMN1) == 256 and len(COLUMN4) == 256
    return [(COLUMN1[r], ix_form(r, COLUMN1[r]), cb_form(r), COLUMN4[r], ddcb_form(r)) for r in range(256)]


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def render():
    lines = [
        "// Generated by tools/gen_opcodes.py: edit the generator and run it again, not this file.",
        '#include "tables/opcodes.h"',
        "",
        "namespace qelt {",
        "",
        "namespace {",
        "// Row = the byte after the prefix; columns: none, DD, CB, ED, DD CB.",
        "// clang-format off",
        "constexpr OpcodeRow ROWS[] = {",
    ]
    for r, texts in enumerate(table()):
        cells = ", ".join(quote(t) for t in texts)
        lines.append(f"    /* {r:02X} */ {{{cells}}},")
    lines += [
        "};",
        "// clang-format on",
        "",
        "constexpr bool allFilled() {",
        "    for (const auto& row : ROWS)",
        "        for (std::string_view text : row)",
        "            if (text.empty()) return false;",
        "    return true;",
        "}",
        "static_assert(std::size(ROWS) == OPCODE_ROWS, \"one row per byte value\");",
        "static_assert(allFilled(), \"every row has a text in each of its five columns\");",
        "}  // namespace",
        "",
        "constexpr std::array<OpcodeRow, OPCODE_ROWS> OpcodeTable = std::to_array(ROWS);",
        "",
        "}  // namespace qelt",
        "",
    ]
    return "\n".join(lines)


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "src" / "tables" / "opcodes.cpp"
    text = render()
    if "--check" in sys.argv[1:]:
        if out.read_text() != text:
            sys.exit(f"{out} is out of date: run {sys.argv[0]}")
        return
    out.write_text(text)


if __name__ == "__main__":
    main()
