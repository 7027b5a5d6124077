// qarovor: the installer and updater. Positional command line:
//   qarovor [DYSK [FLOP [ASCIEZKA [AWARIANT [ADANA [AKLUCZ]]]]]]
#include <cstdio>
#include <exception>
#include <string>

#include "instal/sequence.h"
#include "platform/screen/console.h"
#include "platform/screen/run_log.h"

int main(int argc, char** argv) {
    qaro::Params params;
    for (int i = 1; i < argc && i <= 6; ++i) params[static_cast<std::size_t>(i - 1)] = std::string(argv[i]);
    int code;
    std::string summary;
    try {
        code = qaro::MAIN(params, &summary);
    } catch (const std::exception& e) {
        qaro::console().restore();
        std::string line = std::string("installation aborted: unexpected error: ") + e.what();
        qaro::log_line(line);
        std::fprintf(stderr, "qarovor: %s\n", line.c_str());
        return qaro::kExitAborted;
    }
    qaro::console().restore();
    // One line on how the run ended, for whoever started it (scripts, support).
    std::fprintf(stderr, "qarovor: %s\n", summary.c_str());
    return code;
}
