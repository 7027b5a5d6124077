#include "sample/sample_parts.h"

namespace qaro::sample {

// not written yet
void old_dictionary(SampleWriter&) {}
void material_dictionary(SampleWriter&) {}

}  // namespace qaro::sample
