// The names of the files that go beside a snapshot: its description file, its report, its
// assembler source, control file and web page, and the .Z80 file an import writes.
#pragma once

#include <string>
#include <string_view>

namespace qelt {

// GAME.SNA -> GAME.dsc beside it: the three letters of the extension of the snapshot's name
// as it stands on disk replaced by "dsc"; a name without one gets ".dsc" (game -> game.dsc).
std::string descriptionFileName(const std::string& snapshotFileName);

// The file beside the snapshot with other extension letters, the name's leading blanks left
// out: GAME.SNA and "asm" give GAME.asm. A name with no three-letter extension gets "." and
// the letters appended.
std::string fileBesideSnapshot(const std::string& snapshotFileName, std::string_view extension);

// The report file of a snapshot: GAME.SNA -> GAME.dis.
std::string reportFileName(const std::string& snapshotFileName);
// The assembler source (GAME.asm) and the control file (GAME.ctl).
std::string assemblerFileName(const std::string& snapshotFileName);
std::string controlFileName(const std::string& snapshotFileName);
// The code execution map of a trace (GAME.map).
std::string mapFileName(const std::string& snapshotFileName);
// The web page of the disassembly (GAME.html).
std::string htmlFileName(const std::string& snapshotFileName);

// The .Z80 file an import writes by default: the same name, in the same folder, with its
// extension (if any) replaced by .Z80 (.z80 when the extension was in lower case). The
// description file and the report of an imported snapshot take their names from it.
std::string importOutputName(const std::string& path);

}  // namespace qelt
