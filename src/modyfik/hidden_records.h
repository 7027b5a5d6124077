// Records a table's header leaves out: a program stopped while appending leaves whole records
// after the header's count, and perhaps a last one cut short. The migration takes them back into
// every table of the catalog before any step reads or rewrites it, so that no rebuild drops them
// and no append writes over them.
#pragma once

#include "modyfik/migration_state.h"

namespace qaro {

// For each table of the catalog whose file holds records after the header's count: the header
// counts them (a record cut short is completed with blanks), and a warning names the table and
// how many records it got back.
void adopt_hidden_records(MigrationState& st);

}  // namespace qaro
