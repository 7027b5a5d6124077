// The contributors of the sample system, one pair per subject of the migration. `old_*` writes
// the subject's tables in the previous version's structures (and registers them in the catalog);
// `material_*` writes what the new version ships for it into MODYFIK\ .
#pragma once

#include "sample/sample_system.h"

namespace qaro::sample {

// Catalog fragments, structure files and the restructured tables; MAIN_2, HO, template documents.
void old_structures(SampleWriter& w);
void material_structures(SampleWriter& w);
// Shipped and reference tables; employee and contract tables.
void old_shipped(SampleWriter& w);
void material_shipped(SampleWriter& w);
// Dictionary, leave codes, insurance settings, declaration header.
void old_dictionary(SampleWriter& w);
void material_dictionary(SampleWriter& w);
// Payroll archive, payroll input data, documents, module settings, cash-office sample data.
void old_archive(SampleWriter& w);
void material_archive(SampleWriter& w);

}  // namespace qaro::sample
