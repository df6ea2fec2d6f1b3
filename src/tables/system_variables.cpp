#include "tables/system_variables.h"

namespace qelt {

namespace {

// Every row lies inside 5C00h-5CB5h, after the one before it and without overlapping it;
// names fit the 10-character column; binary rows are single bytes.
constexpr bool rowsAreSound() {
    int nextFree = 0x5C00;
    for (const SystemVariable& v : SystemVariableTable) {
        if (v.name.empty() || v.name.size() > 10) return false;
        if (v.length < 1 || v.length > 38) return false;
        if (v.kind != 'h' && v.kind != 'r' && v.kind != 'b') return false;
        if (v.kind == 'b' && v.length != 1) return false;
        if (v.address < nextFree) return false;
        nextFree = v.address + v.length;
    }
    return nextFree <= 0x5CB6;
}

static_assert(SystemVariableTable.size() == 67);
static_assert(SystemVariableTable.front().address == 23552 && SystemVariableTable.back().address == 23732);
static_assert(rowsAreSound());

}  // namespace

}  // namespace qelt
