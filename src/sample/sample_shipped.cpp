#include "sample/sample_parts.h"

namespace qaro::sample {

// not written yet
void old_shipped(SampleWriter&) {}
void material_shipped(SampleWriter&) {}

}  // namespace qaro::sample
