#!/usr/bin/env python3
"""Writes src/tables/opcodes.cpp, the Z80 opcode templates of the disassembler and their forms.

Columns 1 (no prefix) and 4 (ED) are written out below as data. Columns 2 (DD), 3 (CB) and
5 (DD CB) follow from them by the rules coded here, and the two columns of full decoding (FD
and FD CB) from the DD ones. Each text's form (its operands and their kinds, the placeholders,
the digits that take their places in either notation, the ROM mark) is worked out here too, so
that the program carries it as constexpr data. The texts are pieces of one array of characters,
named by where they begin and their length, so that neither table holds a pointer for the
dynamic loader to write over at every start. The generated file is committed: the program
reads it, not this script. Run from anywhere:

    tools/gen_opcodes.py            # rewrites src/tables/opcodes.cpp
    tools/gen_opcodes.py --check    # fails when the committed file is out of date
"""

import functools
import pathlib
import re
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


def iy_text(text):
    """The FD columns: the DD texts with IY for IX (prefix notes stay as they are)."""
    return text if "[" in text else text.replace("IX", "IY")


# The forms: what decoding and formatting need to know of each table text, worked out here
# so that the program carries them as data. Seven columns: the table's five, then FD and FD CB.
ROOM = 24  # characters of a laid-out text, as TextLayout::ROOM


def placeholder_of(text):
    if "nn" in text:
        return "Word"
    if "n" in text:
        return "Bytes"
    if "d" in text:
        return "Relative"
    return "None"


def lay_out(text, placeholder, assembler):
    """The text with each placeholder it fills widened to its digits: the first "nn" or "d"
    to four, each "n" to two; in the assembler's notation each number ends in "h" and the
    halves of IX and IY are in capitals. Returns (chars, slots)."""
    if assembler:
        text = re.sub(r"I([XY])([hl])", lambda m: "I" + m.group(1) + m.group(2).upper(), text)
    mark = {"Word": "nn", "Relative": "d", "Bytes": "n"}.get(placeholder)
    digits = "00" if placeholder == "Bytes" else "0000"
    if assembler:
        digits += "h"
    most = 2 if placeholder == "Bytes" else 1
    out, slots, start = "", [], 0
    while mark and len(slots) < most:
        at = text.find(mark, start)
        if at < 0:
            break
        out += text[start:at]
        slots.append(len(out))
        out += digits
        start = at + len(mark)
    out += text[start:]
    assert len(out) < ROOM, text
    if placeholder == "Bytes":
        assert "n" not in text[start:], text
    return out, slots


def analyse(text, row):
    """The fields of one form, as (name, C++ value) pairs; fields left out keep their defaults."""
    f = [("text", f"{{{text_pool()[1][text]}, {len(text)}}}")]
    body = text
    if body.startswith("*"):
        f.append(("undocumented", "true"))
        body = body[1:]
    elif body.startswith("+"):
        f.append(("prefixIgnored", "true"))
        body = body[1:]
    body_at = len(text) - len(body)
    if body.startswith("[") or body == "??":
        f[1:1] = [("mnemonicBegin", str(body_at)), ("mnemonicLength", str(len(body)))][0 if body_at else 1:]
        f.append(("layout", layout_value(text, "None", False)))
        f.append(("assembler", layout_value(text, "None", True)))
        return f
    blank = body.find(" ")
    mnemonic = body if blank < 0 else body[:blank]
    f[1:1] = [("mnemonicBegin", str(body_at))] if body_at else []
    f.insert(1 + bool(body_at), ("mnemonicLength", str(len(mnemonic))))
    if text.startswith("J") or text.startswith("CALL"):
        f.append(("romMarked", "true"))
    rst = mnemonic == "RST"
    if rst:
        f.append(("rst", "true"))
    placeholder = placeholder_of(text)
    operands, word_kind, seen, displacement, port = [], None, 0, None, None
    if blank >= 0:
        at = body_at + len(body) - len(body[blank:].lstrip(" "))
        for piece in text[at:].split(",")[:3]:
            kind, index = "Register", 0
            if placeholder == "Word" and "nn" in piece:
                if mnemonic == "CALL":
                    word_kind = "Call"
                elif mnemonic == "JP":
                    word_kind = "Jump"
                elif piece.startswith("("):
                    word_kind = "MemoryWrite" if not operands else "MemoryRead"
                else:
                    word_kind = "Value"
                kind = "Immediate16" if word_kind == "Value" else "Address"
            elif placeholder == "Bytes" and "n" in piece:
                index = seen
                if "+n" in piece:
                    kind, displacement = "Displacement", seen
                elif piece == "(n)":
                    kind, port = "Address", seen
                else:
                    kind = "Immediate8"
                seen += 1
            elif placeholder == "Relative" and "d" in piece:
                kind = "Address"
            elif rst:
                kind, index = "Address", row & 0x38
            operands.append(f"{{{at}, {len(piece)}" + (f", O::{kind}" if kind != "Register" else "") +
                            (f", {index}" if index else "") + "}")
            at += len(piece) + 1
    if placeholder != "None":
        f.append(("placeholder", "P::" + placeholder))
    if word_kind:
        f.append(("wordKind", "A::" + word_kind))
    if seen:
        f.append(("byteCount", str(seen)))
    if displacement is not None:
        f.append(("displacementIndex", str(displacement)))
    if port is not None:
        f.append(("portIndex", str(port)))
    if operands:
        f.append(("operandCount", str(len(operands))))
        f.append(("operands", "{{" + ", ".join(operands) + "}}"))
    f.append(("layout", layout_value(text, placeholder, False)))
    f.append(("assembler", layout_value(text, placeholder, True)))
    return f


def layout_value(text, placeholder, assembler):
    chars, slots = lay_out(text, placeholder, assembler)
    value = f"{{{quote(chars)}, {len(chars)}"
    if slots:
        value += ", {" + ", ".join(str(s) for s in slots) + f"}}, {len(slots)}"
    return value + "}"


def form_columns():
    """The texts of the seven form columns, row by row."""
    return [list(texts) + [iy_text(texts[1]), iy_text(texts[4])] for texts in table()]


@functools.cache
def text_pool():
    """Every text of the forms (and "??") in one string, longest first; a text found in what is
    there already is not written again. Returns the string and where each text begins in it."""
    texts = sorted({t for row in form_columns() for t in row} | {"??"}, key=lambda t: (-len(t), t))
    pool, begins = "", {}
    for t in texts:
        at = pool.find(t)
        if at < 0:
            at = len(pool)
            pool += t
        begins[t] = at
    assert len(pool) < 0x10000
    return pool, begins


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def form_line(text, row):
    return f"/* {text} */ {{" + ", ".join(f".{name} = {value}" for name, value in analyse(text, row)) + "}"


def render():
    lines = [
        "// Generated by tools/gen_opcodes.py: edit the generator and run it again, not this file.",
        '#include "tables/opcodes.h"',
        "",
        "namespace qelt {",
        "",
        "// clang-format off",
        "constexpr char OpcodeTexts[] =",
    ]
    pool = text_pool()[0]
    for at in range(0, len(pool), 96):
        lines.append(f"    {quote(pool[at:at + 96])}" + (";" if at + 96 >= len(pool) else ""))
    lines += [
        "// clang-format on",
        "",
        "namespace {",
        "// Row = the byte after the prefix; columns: none, DD, CB, ED, DD CB. What the forms'",
        "// texts are checked against.",
        "// clang-format off",
        "constexpr std::array<std::string_view, OPCODE_COLUMNS> ROWS[] = {",
    ]
    for r, texts in enumerate(table()):
        cells = ", ".join(quote(t) for t in texts)
        lines.append(f"    /* {r:02X} */ {{{cells}}},")
    lines += [
        "};",
        "",
        "using P = Placeholder;",
        "using A = AddressKind;",
        "using O = OperandKind;",
        "",
        "// The forms of the seven columns: the table's five, then FD and FD CB.",
        "constexpr InstructionForm FORMS[FORM_COLUMNS][OPCODE_ROWS] = {",
    ]
    columns = form_columns()
    names = ["none", "DD", "CB", "ED", "DD CB", "FD", "FD CB"]
    for c in range(7):
        lines.append(f"    {{  // {names[c]}")
        for r in range(256):
            lines.append(f"        /* {r:02X} {form_line(columns[r][c], r)[3:]},")
        lines.append("    },")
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
        "// A text read from the array defined above, whose length the compiler knows here.",
        "constexpr std::string_view textHere(OpcodeText text) {",
        "    return {OpcodeTexts + text.begin, text.length};",
        "}",
        "// The forms of the table's columns are those of its texts.",
        "constexpr bool formsMatchTexts() {",
        "    for (int row = 0; row < OPCODE_ROWS; ++row)",
        "        for (int column = 0; column < OPCODE_COLUMNS; ++column)",
        "            if (textHere(FORMS[column][row].text) != ROWS[row][column]) return false;",
        "    return true;",
        "}",
        "constexpr bool textsInside() {",
        "    for (const auto& column : FORMS)",
        "        for (const InstructionForm& form : column)",
        "            if (form.text.begin + form.text.length >= std::size(OpcodeTexts)) return false;",
        "    return true;",
        "}",
        "static_assert(std::size(ROWS) == OPCODE_ROWS, \"one row per byte value\");",
        "static_assert(allFilled(), \"every row has a text in each of its five columns\");",
        "static_assert(formsMatchTexts(), \"every form is that of its text\");",
        "static_assert(textsInside(), \"every text is a piece of OpcodeTexts\");",
        "}  // namespace",
        "",
        "constexpr std::array<OpcodeRow, OPCODE_ROWS> OpcodeTable = [] {",
        "    std::array<OpcodeRow, OPCODE_ROWS> table{};",
        "    for (int row = 0; row < OPCODE_ROWS; ++row)",
        "        for (int column = 0; column < OPCODE_COLUMNS; ++column) table[row][column] = FORMS[column][row].text;",
        "    return table;",
        "}();",
        "",
        "constexpr std::array<std::array<InstructionForm, OPCODE_ROWS>, FORM_COLUMNS> InstructionForms = [] {",
        "    std::array<std::array<InstructionForm, OPCODE_ROWS>, FORM_COLUMNS> forms{};",
        "    for (int column = 0; column < FORM_COLUMNS; ++column)",
        "        for (int row = 0; row < OPCODE_ROWS; ++row) forms[column][row] = FORMS[column][row];",
        "    return forms;",
        "}();",
        "",
        f"constexpr InstructionForm UNKNOWN_FORM = {form_line('??', 0)[9:]};",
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
