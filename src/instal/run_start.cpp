/*
 * The table settings come first and hold for every run; only a run with a screen goes on to the
 * cursor and the drawing.
 */
#include "instal/run_start.h"

#include "instal/run_variables.h"
#include "screen/kit.h"
#include "table/table_functions.h"
#include "table/work_area.h"

namespace qaro {

void begin_run(bool with_screen) {
    run::declare();
    CMXAUTOOPEN(false);
    work_areas().set_hide_deleted(true);
    if (!with_screen) return;
    set_cursor(false);
    K_ZMIEN_PALETE();
    K_SET_ZESTAW(38);
    K_CLEAR(1);
}

}  // namespace qaro
