// The copy of a system taken before its update (tools/snapshot.h), timed on its own for the
// migration benchmark (scripts/bench_migration.sh):
//
//   bench_snapshot HOST_DIR
//
// HOST_DIR is the system directory; its parent is mapped as drive C:. Prints the seconds the copy
// took (every file copied, flushed and summed, the manifest and the marker written) and removes the
// copy again, so that the update that follows takes its own.
#include <chrono>
#include <cstdio>
#include <string>

#include "dos/file_system.h"
#include "dos/host_file_system.h"
#include "tools/snapshot.h"
#include "host/host.h"

int main(int argc, char** argv) {
    using namespace qaro;
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_snapshot HOST_DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const auto slash = dir.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        std::fprintf(stderr, "bench_snapshot: give the system directory with its parent, e.g. /tmp/x/c/FIRMA\n");
        return 2;
    }
    const std::string parent = dir.substr(0, slash);
    set_host(make_host());
    set_fs(HostFileSystem::mapped({{'C', parent}}, parent));
    const std::string sys = "C:\\" + dir.substr(slash + 1) + "\\";
    snapshot::discard(sys);

    const auto need = snapshot::measure(sys, {});
    const auto start = std::chrono::steady_clock::now();
    snapshot::Failure failure;
    const bool taken = snapshot::take(sys, {}, "bench", &failure);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!taken) {
        std::fprintf(stderr, "bench_snapshot: the copy failed at %s (DOS error %d)\n", failure.file.c_str(), failure.error);
        return 1;
    }
    std::fprintf(stderr, "snapshot of %llu files, %llu bytes\n", static_cast<unsigned long long>(need.files),
                 static_cast<unsigned long long>(need.bytes));
    snapshot::discard(sys);
    std::printf("%.3f\n", seconds);
    return 0;
}
