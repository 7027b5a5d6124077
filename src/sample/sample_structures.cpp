#include "sample/sample_parts.h"

namespace qaro::sample {

// not written yet
void old_structures(SampleWriter&) {}
void material_structures(SampleWriter&) {}

}  // namespace qaro::sample
