/*
 * Asks for the absolute path of the system directory and prepares it. INPUTDIR loops over one
 * input field, with F2 bound to an automatic search, until a directory is accepted or the user
 * gives up. It accepts an empty existing directory, an existing one that holds an installed system
 * once a backup is confirmed, or a missing one the user agrees to create. On leaving, it closes
 * the message window and restores the colour set and status line it changed.
 */
#include "instal/input_dir.h"

#include "host/clock.h"
#include "dos/dos_error_text.h"
#include "dos/file_system.h"
#include "library/lib_files.h"
#include "screen/kit.h"
#include "screen/run_log.h"
#include "tools/search.h"

namespace qaro {

namespace {

// The path is padded to this width before each edit and trimmed after it.
constexpr int kFieldWidth = 60;

// An installed system: the catalog and the current-format qaropl variable file.
bool holds_system(const std::string& dir) {
    return fs().exists(dir + "place.dbn") && fs().exists(dir + FMEMORXPF("qaropl.mem"));
}

void enter_directory(const std::string& dir) {
    // The drive is changed first, then the directory without its trailing backslash.
    CHANGEDISK(dir[0]);
    CHANGEDIR(strip_backslash(dir));
}

}  // namespace

std::string scratch_dir_name() {
    // Width 10 with two decimals can leave leading blanks, which alltrim removes.
    std::string s = str_number(static_cast<double>(seconds_since_midnight()), 10, 2);
    return alltrim(s);
}

bool INPUTDIR(std::string& dokad, std::string& rob, DirectoryEntry* ended, std::string* refused) {
    DirectoryEntry end = DirectoryEntry::GaveUp;
    int previous_set = K_SET_ZESTAW(38);
    WindowHandle info = KOM5(
        Value(Array{Value("Wprowadz` pel`na` s`ciex`ke` do kartoteki systemu \xAFqaroVORANTA\xAE."),
                    Value("W przypadku instalacji pierwszego modul`u musi to byc` kartoteka pusta."),
                    Value("Przy aktualizacji wersji (wariantu) albo uzupel`nienia systemu"),
                    Value("o nowy program nalex`y podac` s`ciex`ke` do kartoteki,"),
                    Value("w kto`rej jest zainstalowany system \xAFqaroVORANTA\xAE."), Value(""), Value(""), Value("")}),
        Value(6), Value(0), Value("Wprowadz` kartoteke`"));
    STATLINE("Enter/Ctrl_W-Potwierdzenie,Esc-Rezygnacja,F2-Automatyczne przeszukiwanie");
    bool result = false;
    bool finished = false;
    while (!finished) {
        // Only a shorter text is padded; a longer one is left as it is.
        if (dokad.size() < kFieldWidth) dokad = pad_right(dokad, kFieldWidth);
        std::string before = dokad;
        // F2 is bound to the search only while the field is read, and the previous binding is put
        // back right after.
        KeyAction previous_f2 = SETKEY(key::kF2, [] { GET_SZUK_FIR(1); });
        GetList fields;
        fields.emplace_back(18, 10, dokad, kFieldWidth);
        bool confirmed = READMODAL(fields);
        SETKEY(key::kF2, previous_f2);
        if (!confirmed) {   // Esc (or an input ended without confirmation)
            // Esc brings back the text from before the edit. The loop ends only if the user
            // confirms giving up; otherwise the field is shown again.
            dokad = before;
            finished = DECYZJA(true, "Czy chcesz przerwac` instalacje` ?");
            continue;
        }
        dokad = upper(alltrim(dokad));
        // The text is normalised to upper case with one trailing backslash: " d:\qaro " becomes
        // "D:\QARO\". An empty input becomes "\" and fails the next check.
        if (dokad.empty() || dokad.back() != '\\') dokad += '\\';
        // A drive letter and a colon are required; a relative path is refused and the field is
        // shown again.
        if (dokad.size() < 2 || dokad[1] != ':') {
            KOM3("Nalex`y okres`lic` bezwzgle`dna` s`ciex`ke` do kartoteki !", 0, 0, 3);
            continue;
        }
        std::string bare = strip_backslash(dokad);
        if (ISDIR(bare)) {
            // Any entry counts as non-empty, but only a recognised installed system is accepted in
            // that case.
            if (!TABFILES(dokad + "*.*").empty()) {
                if (holds_system(dokad)) {
                    // Declining the backup question ends the entry with NotBackedUp.
                    if (!DECYZJA(false, "Czy system zostal` skopiowany ?", Value(0), Value(0),
                                 Value(Array{Value("Przed przysta`pieniem do aktualizacji systemu"),
                                             Value("KONIECZNE JEST WYKONANIE JEGO KOPII ZAPASOWEJ !")}))) {
                        finished = true;
                        result = false;
                        end = DirectoryEntry::NotBackedUp;
                    } else {
                        enter_directory(dokad);
                        // The scratch directory, named by the time of day, is made inside the
                        // system directory before rob gets its trailing backslash.
                        rob = dokad + scratch_dir_name();
                        MAKEDIR(rob);
                        MAKEDIR(dokad + "exe");
                        rob += '\\';
                        result = finished = true;
                    }
                } else {
                    KOM3(Value(Array{Value("Kartoteka " + dokad + " nie jest pusta,"),
                                     Value("jednak nie jest w niej zainstalowany system \xAFqaroVORANTA\xAE !")}),
                         0, 0, 3);
                }
            } else {
                // An empty directory is entered and given EXE; no scratch directory is made, so
                // rob keeps what it held.
                enter_directory(dokad);
                MAKEDIR(dokad + "exe");
                result = finished = true;
            }
        } else if (DECYZJA(false, "Czy utworzyc` kartoteke` ?", Value(0), Value(0),
                           Value("Kartoteka " + dokad + " nie istnieje !"))) {
            // A newly created directory is accepted at once, without entering it or making EXE in
            // it.
            if (int e = MAKEDIR(bare); e == 0) {
                result = finished = true;
            } else {
                // The host's reason goes to the log, and to the run's last line if the user gives up.
                const std::string why = "the directory " + bare + " cannot be created: " + dos_error_text(e);
                log_step(why);
                if (refused) *refused = why;
                KOM3("Bl`a`d podczas tworzenia kartoteki !", 0, 0, 3);
            }
        }
    }
    ZWIN(info);
    K_SET_ZESTAW(previous_set);
    STATLINE(Value(-1));
    // ended reports Chosen on success and otherwise GaveUp or NotBackedUp.
    if (ended) *ended = result ? DirectoryEntry::Chosen : end;
    return result;
}

}  // namespace qaro
