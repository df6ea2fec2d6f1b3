// The three annotation tables: operations, the editor screen and the description file.
#pragma once

#include <string>
#include <vector>

#include "snapshot/state.h"

namespace qelt {

// The overview of all three tables wrapped to `width` (40 in the editor, 77 in the report).
std::vector<std::string> buildAnnotationListing(const AnnotationTables& tables, int width);

// The editor screen of key D; returns on Esc.
void annotationEditor(AppState& app);

// GAME.SNA -> GAME.dsc beside it (the base name taken from the snapshot's real name).
std::string descriptionFileName(const std::string& snapshotFileName);

// Empties the tables and fills them from the file if there is one. Returns "" or a
// message describing what was wrong with the file (records kept up to the fault).
std::string loadDescriptionFile(AnnotationTables& tables, const std::string& fileName);

// Writes the tables (temporary file and rename). Returns "" or the reason it failed.
std::string saveDescriptionFile(const AnnotationTables& tables, const std::string& fileName);

}  // namespace qelt
