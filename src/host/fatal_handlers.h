// The handlers a host calls when the process is ended by a fatal signal or an interrupt
// (Host::on_fatal_signal), kept once for every host: each host only hooks its signals.
#pragma once

namespace qaro {

// Adds `handler` (at most eight; one given twice is kept once). Returns true only for the first
// handler ever added: the host then hooks its signals, which call run_fatal_handlers.
bool add_fatal_handler(void (*handler)());
// Calls every handler added, the latest first.
void run_fatal_handlers();
// Flushes the standard streams and ends the process with `code` (exit handlers run).
[[noreturn]] void flush_and_exit(int code);

}  // namespace qaro
