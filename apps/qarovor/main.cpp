// qarovor: the installer and updater. Positional command line:
//   qarovor [DYSK [FLOP [ASCIEZKA [AWARIANT [ADANA [AKLUCZ]]]]]]
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "instal/sequence.h"
#include "host/host.h"
#include "dos/host_file_system.h"
#include "screen/console.h"
#include "screen/run_log.h"
#include "tools/product_version.h"

namespace {

constexpr const char* kHelp =
    "usage: qarovor [DYSK [FLOP [ASCIEZKA [AWARIANT [ADANA [AKLUCZ]]]]]]\n"
    "\n"
    "  qarovor                            install or update from the medium in the current directory\n"
    "                                     (a CD, or the first diskette of a set: it holds dysk_1)\n"
    "  qarovor K S|B DIR \"\" LETTERS       unattended installation or update from a CD into DIR;\n"
    "                                     S: the system works in a network, B: a single computer;\n"
    "                                     LETTERS: modules from PBKOTZU (P Place, B Bank, K Kadry,\n"
    "                                     O Podatek, T Pomost, Z Zasilki, U Umowy zlecenia)\n"
    "  qarovor KOPEXE - DEST - LETTERS TMP  refresh only the executables of the modules LETTERS\n"
    "                                     in DEST from the package in the current directory\n"
    "  qarovor X Y                        from any other directory: install from drive Y to drive X\n"
    "  qarovor --help | -h | /?           this text\n"
    "  qarovor --version                  the version of the installer and of the file formats\n"
    "\n"
    "Any other argument beginning with \"--\" (or a first argument beginning with \"-\") is an unknown\n"
    "option: the usage is shown and the exit code is 2; \"-\" alone is an empty parameter.\n"
    "\n"
    "Exit codes (the last line on standard error says how the run ended):\n"
    "  0  the first stage of a diskette set handed over to the second; copy mode done\n"
    "  1  the installation completed\n"
    "  2  the installation was aborted (a step failed, the user gave up; a migration that stopped\n"
    "     is undone from the copy of the system first); copy mode failed\n"
    "  3  a key script ran out (QARO_KEYS)\n"
    "  4  no terminal and no key script\n"
    "  5  the installation completed with warnings of the migration (the closing box lists them)\n"
    "\n"
    "Environment: QARO_DRIVES=\"C=/srv/qaro/c;D=/media/cdrom\" maps drive letters to host\n"
    "directories (unset: C: is the host root); QARO_LOG=FILE appends a line per step and message;\n"
    "QARO_KEYS=FILE and QARO_SCREEN=FILE run without a terminal on a key script; QARO_LOCK_WAIT=S:\n"
    "the seconds an unattended update waits for a table another program holds (60).\n";

bool asks_for_help(const char* arg) {
    return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h") || !std::strcmp(arg, "/?");
}

// An option, not a positional parameter: no parameter of any form begins with "--" (drive letters,
// S or B, paths, module letters, the "-" placeholders of copy mode), and none in the first
// position begins with "-".
bool is_option(const char* arg, bool first) {
    return !std::strncmp(arg, "--", 2) || (first && arg[0] == '-' && arg[1] != '\0');
}

}  // namespace

int main(int argc, char** argv) {
    // The host with its variables, read once, the run's file system on the host's drives and how
    // the run gets its console: everything below takes them from here.
    qaro::set_host(qaro::make_host());
    qaro::set_fs(qaro::HostFileSystem::from_host(qaro::host()));
    qaro::set_console_opener(qaro::run_console_opener(qaro::host()));
    if (argc >= 2 && asks_for_help(argv[1])) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc >= 2 && !std::strcmp(argv[1], "--version")) {
        std::fputs(qaro::version_text("qarovor").c_str(), stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        if (is_option(argv[i], i == 1)) {
            std::fprintf(stderr, "qarovor: unknown option %s\n\n%s", argv[i], kHelp);
            return qaro::kExitAborted;
        }
    // A log that cannot be written is said once, here; the run goes on without it.
    if (auto why = qaro::run_log_problem())
        std::fprintf(stderr, "qarovor: warning: the log QARO_LOG=%s cannot be written (%s); the run goes on without it\n",
                     qaro::run_log_path().c_str(), why->c_str());
    qaro::Params params;
    for (int i = 1; i < argc && i <= 6; ++i) params[static_cast<std::size_t>(i - 1)] = std::string(argv[i]);
    int code;
    std::string summary;
    try {
        code = qaro::MAIN(params, &summary);
    } catch (const qaro::ConsoleEnded& e) {
        // No console, or a key script that ran out: the run ends where it stands.
        qaro::set_console(nullptr);
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.message.c_str());
        return e.exit_code;
    } catch (const std::exception& e) {
        qaro::set_console(nullptr);
        std::string line = std::string("installation aborted: unexpected error: ") + e.what();
        qaro::log_line(line);
        std::fprintf(stderr, "qarovor: %s\n", line.c_str());
        return qaro::kExitAborted;
    }
    qaro::set_console(nullptr);
    // One line on how the run ended, for whoever started it (scripts, support).
    std::fprintf(stderr, "qarovor: %s\n", summary.c_str());
    return code;
}
