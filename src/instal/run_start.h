// How every run that works on an installed system begins, the installer, qarotool migrate and its
// dry run alike: the run's variables declared with their starting values, compound indexes never
// opened by themselves, records marked deleted hidden from every pass; with a screen, the cursor
// hidden and the suite's palette and background drawn.
#pragma once

namespace qaro {

void begin_run(bool with_screen);

}  // namespace qaro
