/*
 * The installer's entry point. MAIN names the console, prepares the run and logs the command line.
 * It then runs either the executable copy mode, when the first parameter is KOPEXE, or the
 * installation sequence. It returns that path's exit code and, when asked, a one-line summary that
 * also goes to the log.
 */
#include "dos/file_system.h"
#include "library/lib_data.h"
#include "library/lib_files.h"
#include "screen/console.h"
#include "screen/kit.h"
#include "screen/run_log.h"
#include "table/table_functions.h"
#include "table/work_area.h"
#include "instal/run_start.h"
#include "instal/run_variables.h"
#include "instal/sequence.h"
#include "tools/copy_mode.h"

namespace qaro {

namespace {
std::string upper_param(const std::optional<std::string>& p) { return p ? upper(*p) : std::string(); }
}  // namespace

int MAIN(const Params& params, std::string* summary) {
    // Start-up window of the suite's console.
    variables().set("VorEkran", Value(true), Scope::Public);
    console().set_title("System QaroVORANTA - program instalacyjny");

    RunState st;
    variables().set("GetList", Value(Array{}));
    E_CRC_TBL();
    begin_run(true);
    DAJ_WZORZEC(Value(), Value(""));

    std::string line;
    // Absent and empty parameters are logged differently: an absent one shows as -, an empty one
    // as a pair of quotes.
    for (auto& p : params) line += " " + (p ? (p->empty() ? std::string("\"\"") : *p) : std::string("-"));
    log_step("qarovor" + line);

    // SECOND in the first parameter, in any letter case, marks the second stage of a diskette set.
    st.second = upper_param(params[0]) == "SECOND";
    if (upper_param(params[0]) == "KOPEXE") {
        std::string why;
        bool copied = KOPEXEKI(params[4].value_or(""), params[2].value_or(""), params[5].value_or(""), &why);
        std::string end = copied ? "copy mode completed: executables copied into " + alltrim(params[2].value_or(""))
                                 : "copy mode failed: " + why;
        log_line(end);
        if (summary) *summary = end;
        // Copy mode ends here, and its success reuses the first-stage exit code.
        return copied ? kExitFirstStage : kExitAborted;
    }
    run::set("__POMIN__", Value(false));
    run::set("_kat_inst", Value(DISKNAME() + ":" + E_DIRNAME()));
    st.flop = params[1];
    int code = run_installation(params, st);
    std::string end = run_summary(st, code);
    log_line(end);
    if (summary) *summary = end;
    return code;
}

}  // namespace qaro
