#include "sample/sample_parts.h"

namespace qaro::sample {

// not written yet
void old_archive(SampleWriter&) {}
void material_archive(SampleWriter&) {}

}  // namespace qaro::sample
