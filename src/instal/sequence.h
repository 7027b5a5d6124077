// The installation run: the entry function and the main installation sequence.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/update_rollback.h"

namespace qaro {

// The six positional parameters; an absent one is nullopt.
using Params = std::array<std::optional<std::string>, 6>;

// Run state of the main sequence that is not part of the variable set.
struct RunState {
    bool przerwane = false;
    bool second = false;     // __SECOND__
    bool w_sieci = false;
    std::string user = std::string(25, ' ');
    std::optional<std::string> flop;
    bool target_known = false;   // the system directory has been settled
    // The run reached its first write into the system directory: the copy of an installed system
    // was taken (or kept) just before. A run that ends earlier leaves the system as it found it:
    // no installation record, no word about restoring.
    bool wrote = false;
    bool copy_kept = false;      // the copy of an earlier update to this version was kept
    std::string package;         // the identity of the package installed (tools/package.h)
    bool left_sequence = false;  // a called step ended the sequence itself (LeaveSequence)
    std::string reason;          // why the run was aborted (English, for the summary and the log)
    std::vector<std::string> warnings;   // the migration's warnings, first lines (digraph text)
    std::optional<Rollback> rollback;    // a stopped migration was undone (or could not be)

    // The run did not complete: an abort, or a step that left the sequence.
    bool aborted() const { return przerwane || left_sequence; }
};

// Process exit codes of a run.
constexpr int kExitFirstStage = 0;   // the first stage of a diskette set handed over; copy mode done
constexpr int kExitCompleted = 1;    // the installation completed (closing box)
constexpr int kExitAborted = 2;      // the installation was aborted (closing box); copy mode failed
constexpr int kExitWithWarnings = 5; // the installation completed, the migration with warnings

// The program's entry. Returns the process exit code: kExitCompleted after a completed run,
// kExitWithWarnings after one whose migration left something as it was and said so, kExitAborted
// after an aborted one (all end with the closing box; a stopped migration is undone first),
// kExitFirstStage after the first stage of a diskette set that handed over; in copy mode 0 when
// the executables were copied and 2 when a step failed. `summary`, when given, receives one line
// saying how the run ended ("installation completed", "installation completed with 2 warnings:
// ...", "installation aborted: <reason>").
int MAIN(const Params& params, std::string* summary = nullptr);

// Runs phases A/B, M and E; returns the exit code.
int run_installation(const Params& params, RunState& st);
// The line saying how a run with this state and exit code ended.
std::string run_summary(const RunState& st, int exit_code);

}  // namespace qaro
