#include "instal/sequence.h"

#include "instal/eligibility.h"
#include "instal/input_dir.h"
#include "instal/run_variables.h"
#include "services/leave_sequence.h"
#include "services/unpacker_run.h"
#include "instal/user_config.h"
#include "modyfik/in_use_wait.h"
#include "modyfik/kit_reporter.h"
#include "modyfik/modyfik.h"
#include "library/cipher.h"
#include "dos/dos_error_text.h"
#include "dos/file_system.h"
#include "library/lib_files.h"
#include "screen/kit.h"
#include "screen/run_log.h"
#include "table/work_area.h"
#include "values/variable_set.h"
#include "variable_files/variable_store.h"
#include "tools/cleanup.h"
#include "tools/fonts.h"
#include "tools/media.h"
#include "tools/module_catalogue.h"
#include "tools/module_menu.h"
#include "tools/package.h"
#include "tools/product_version.h"
#include "tools/search.h"
#include "tools/snapshot_guard.h"
#include "tools/staging.h"
#include "tools/system_lock.h"
#include "tools/update_rollback.h"
#include "xinstal/conversion_walk.h"

namespace qaro {

namespace {

// The unattended form of the command line, once recognised.
struct Unattended {
    std::string directory;
    std::string modules;
    bool network = false;
};

bool nonempty_text(const std::optional<std::string>& p) { return p && !p->empty(); }

// A message's text (digraph form) as the user reads it, in UTF-8, for the log and standard error.
std::string utf8_text(const std::string& digraph) { return oem_to_utf8(P(digraph), polish_standard()); }

// The background window's title names the version being installed: the version tail of the
// package's qaropl configuration header, which every package ships and every run replaces
// (the installer's own version when the package has none).
std::string install_title(const std::string& skad) {
    std::string version(kSuiteVersion);
    VariableSet shipped;
    const std::string qaropl = skad + FMEMORXPF("qaropl.mem");
    if (fs().is_file(qaropl) && restore_variables(qaropl, nullptr, shipped)) {
        const std::string tail = version_tail(SZYFR(shipped.get("pikheader").text()));   // "/wer. 26.10"
        const std::string number = alltrim(tail.substr(std::min<std::size_t>(tail.size(), 5)));
        if (!number.empty() && number.size() <= 20) version = number;
    }
    return "Instalacja systemu \xAFqaroVORANTA\xAE/wersja " + version;
}

class Sequence {
public:
    Sequence(const Params& p, RunState& st, SystemLock& lock) : p_(p), st_(st), lock_(lock) {}

    void run() {
        try {
            if (st_.second ? phase_b() : phase_a()) phase_m();
        } catch (const LeaveSequence& e) {
            // A called step ended the sequence itself; przerwane stays as it is, but the run
            // did not complete.
            st_.left_sequence = true;
            st_.reason = e.what();
            restore_saved_variables();
        }
        close_summary();
    }

private:
    bool abort(std::string why) {
        st_.przerwane = true;
        st_.reason = std::move(why);
        return false;
    }
    // The system directory is settled: from here on the end of the run works on it. An installed
    // system (or what an update left of one) is locked first, so that no other update runs on it;
    // when another one does, this run ends at once without touching the directory. Temporary
    // files an interrupted earlier run left there (and in the staging directory) go now.
    bool target_settled() {
        if (!lock_system(dokad())) return false;
        st_.target_known = true;
        std::string target = dokad();
        log_step("system directory " + target);
        remove_stray_temp_files(target);
        if (ISDIR(target + "_VOR_BAZ")) remove_stray_temp_files(target + "_VOR_BAZ\\");
        return true;
    }
    bool lock_system(const std::string& target) {
        if (lock_.held()) return true;
        if (!fs().exists(target + "place.dbn") && snapshot::read_status(target).kind == snapshot::Status::Kind::None) return true;
        const SystemLock::Result taken = lock_.take(target);
        if (taken != SystemLock::Result::Held) {
            // The directory entry's scratch directory, just made, goes again: a refused run leaves
            // nothing behind.
            const std::string rob = run::text("_rob");
            if (!rob.empty()) E_REMDIR(rob);
        }
        switch (taken) {
        case SystemLock::Result::Held: return true;
        case SystemLock::Result::Busy:
            KOM3(Value(Array{Value("Trwa inna aktualizacja tego systemu."), Value(target), Value("Dalsza instalacja niemox`liwa!")}),
                 0, 0, 3);
            break;
        case SystemLock::Result::Link:
            KOM3(Value(Array{Value("Plik blokady systemu jest dowia`zaniem (linkiem):"), Value(lock_.path()),
                             Value("Dalsza instalacja niemox`liwa!")}),
                 0, 0, 3);
            break;
        case SystemLock::Result::Failed:
            KOM3(Value(Array{Value("Nie mox`na zablokowac` systemu do aktualizacji:"), Value(lock_.path()),
                             Value(dos_error_text(lock_.error())), Value("Dalsza instalacja niemox`liwa!")}),
                 0, 0, 3);
            break;
        }
        return abort(lock_.refusal(taken));
    }
    std::string dokad() const { return run::text("_dokad"); }

    // ---- phase A: first stage ----
    bool phase_a() {
        bool dd = false;
        bool cd = CD_EDITION(dd);
        run::set("__CD__", Value(cd));
        run::set("__DD__", Value(dd));
        const std::string no_medium = cd ? std::string() : missing_medium_text();
        log_step(std::string("first stage; medium: ") + (dd ? "diskette set" : cd ? "CD" : "none prepared (" + no_medium + ")"));
        if (dd && !ZMODYFIKUJ_BATCHA("")) return abort("the restart batch instal.bat cannot be written");
        if (cd && !dd) recognise_unattended();
        bool pomin = run::flag("__POMIN__");
        // A letter of no module would otherwise leave a module out without a word.
        if (pomin) {
            std::string unknown = unknown_module_letters(unattended_.modules);
            if (!unknown.empty()) {
                KOM3(Value(Array{Value("Nieznane litery modul`o`w w parametrze 5: " + unknown),
                                 Value("Dozwolone sa` litery " + std::string(kModuleLetters) + "."),
                                 Value("Dalsza instalacja niemox`liwa!")}));
                return abort("unknown module letters " + unknown + " in parameter 5 (the module letters are " +
                             std::string(kModuleLetters) + ")");
            }
        }

        if (!pomin && cd) {
            int standard = USTAW_PL();
            variables().set("p_pol", Value(standard), Scope::Public);
            std::string terms;
            if (READFILE("licencja.txt", terms) &&
                !EDYT_OPIS(terms, "Warunki licencji", Value(), false, false, false, 80,
                           "Czy akceptujesz warunki licencji ?",
                           Value(Array{Value("Kontynuacja instalacji jest traktowana jako zapoznanie sie`"),
                                       Value("i zaakceptowanie warunko`w licencji oprogramowania!")})))
                return abort("the licence terms were not accepted");
        }

        // Source drive.
        std::string flop;
        if (!cd) {
            if (!nonempty_text(p_[1])) {
                KOM3("Bl`a`d w okres`leniu dysku z`ro`dl`owego !");
                return abort(no_medium + "; and no source drive was given (qarovor X Y installs from drive Y to X)");
            }
            flop = upper(p_[1]->substr(0, 1)) + ":";
        } else {
            flop = DISKNAME() + ":";
        }

        // System directory.
        if (!cd) {
            if (!nonempty_text(p_[0])) {
                KOM3("Bl`a`d w okres`leniu dysku docelowego !");
                return abort(no_medium + "; and no target drive was given (qarovor X Y installs from drive Y to X)");
            }
            char letter = upper(p_[0]->substr(0, 1))[0];
            run::set("_dokad", Value(std::string(1, letter) + ":" + E_DIRNAME(letter)));
        } else if (!pomin) {
            run::set("_dokad", Value(FIRST_DRIVE()));
        } else {
            run::set("_dokad", Value(add_backslash(unattended_.directory)));
        }

        // Source directory.
        if (cd || (flop != "A:" && flop != "B:")) {
            std::string dir = E_DIRNAME(flop[0]);
            if (!dir.empty() && dir.back() == '\\') dir.pop_back();
            if (dir.size() > 60) {
                KOM3("Zbyt dl`uga s`ciex`ka, z kto`rej naste`puje instalacja !");
                return abort("the source directory is longer than 60 characters");
            }
            flop += dir;
        }
        st_.flop = flop;
        log_step("source " + flop);

        if (!dd && !SPRAWDZ_SUME(flop)) return abort("the package file " + flop + "\\QAROVOR.DAT is missing or damaged");
        if (!dd) {
            log_step("package file verified");
            st_.package = package_identity(flop);
        }

        if (!pomin) {
            std::string target = dokad();
            std::string rob = run::text("_rob");
            DirectoryEntry ended = DirectoryEntry::GaveUp;
            std::string refused;
            bool accepted = INPUTDIR(target, rob, &ended, &refused);
            run::set("_dokad", Value(target));
            run::set("_rob", Value(rob));
            if (!accepted)
                return abort(ended == DirectoryEntry::NotBackedUp
                                 ? "the installed system was not backed up"
                                 : "no system directory was chosen" + (refused.empty() ? "" : "; " + refused));
            if (!target_settled()) return false;
            if (dd) {
                // Hand-over to the second stage, started from the system directory. The first
                // stage writes nothing of the system's (not even the installation record): the
                // second stage asks the questions, takes the copy and installs.
                log_step("hand-over to the second stage in " + target);
                save_variables(target + FMEMORXPF("instal.mem"), "*");
                COPYFILE(flop + "\\$sh.exe", target + "$sh.exe", true);
                ZMODYFIKUJ_BATCHA(target, flop);
                st_.przerwane = false;
                return false;
            }
            return true;
        }
        return prepare_unattended_target();
    }

    void recognise_unattended() {
        if (!(p_[0] && *p_[0] == "K")) return;
        if (!(p_[1] && (*p_[1] == "S" || *p_[1] == "B"))) return;
        if (!nonempty_text(p_[2]) || !nonempty_text(p_[4])) return;
        unattended_.directory = upper(alltrim(*p_[2]));
        unattended_.modules = upper(*p_[4]);
        unattended_.network = *p_[1] == "S";
        run::set("__POMIN__", Value(true));
    }

    // Unattended: convert an old system in the target, or create the target directory.
    bool prepare_unattended_target() {
        std::string target = dokad();
        std::string bare = strip_backslash(target);
        if (ISDIR(bare)) {
            if (!lock_system(target)) return false;
            bool old_system = !TABFILES(target + "*.*").empty() && fs().exists(target + "place.dbn") &&
                              (fs().exists(target + "qaropl.mem") || fs().exists(target + FMEMORXPF("qaropl.mem")));
            if (old_system) {
                CHANGEDISK(target[0]);
                CHANGEDIR(bare);
                // The checks that can refuse the update read the system only, before anything is
                // written into it.
                if (fs().exists(target + "PLACE\\PAR_PROG.XPF")) {
                    VariableSet settings;
                    restore_variables(target + "PLACE\\PAR_PROG.XPF", nullptr, settings);
                    if (settings.get("p_pol").number() != 2) {
                        KOM3(Value(Array{Value("Instalowana wersja programu wymaga, aby"),
                                         Value("nalex`y przed instalacja` przeprowadzic`"),
                                         Value("konwersje` polskich znako`w do standardu LATIN"),
                                         Value("Dalsza instalacja niemox`liwa!")}));
                        return abort("the installed system does not use the Latin 2 letter standard");
                    }
                }
                // The conversion writes into the system when it finds legacy files: that is the
                // update's first write, after the version check and right after the copy.
                if (conversion_writes(target)) {
                    if (is_update_target(target) && !SPR_CZY_MOZNA(target))
                        return abort("the installed system is too old for this update");
                    if (!first_write(target)) return false;
                }
                saved_variables_ = target + "_VOR_MEM.XPF";
                save_variables(saved_variables_, "*");
                if (fs().exists(target + "PLACE\\PAR_PROG.XPF")) restore_variables(target + "PLACE\\PAR_PROG.XPF");
                log_step("conversion of the installed system's variable files");
                bool converted = M2X_E(Value(target));
                restore_saved_variables();
                if (!converted) return abort("the installed system's variable files could not be converted");
            }
        } else if (int e = MAKEDIR(bare); e != 0) {
            const std::string why = "the system directory " + bare + " cannot be created: " + dos_error_text(e);
            log_step(why);
            KOM3("Bl`a`d podczas tworzenia kartoteki !", 0, 0, 3);
            return abort(why);
        }
        return target_settled();
    }

    // The target holds a system that an update run updates (the mode becomes "U").
    static bool is_update_target(const std::string& target) {
        return fs().exists(target + "place.dbn") && fs().exists(target + "EXE\\MAST.EXE");
    }

    // An update run writes into an installed system (or over an update an earlier run left
    // unfinished) only after its copy is taken or the unfinished update is dealt with.
    bool needs_guard(const std::string& target) const {
        if (is_update_target(target)) return true;
        auto status = snapshot::read_status(target);
        return status.update_unfinished() || status.kind == snapshot::Status::Kind::Unreadable;
    }
    // Immediately before the run's first write into the system directory, once every question
    // that can still end the run was answered: the recovery of an unfinished update and the copy
    // of an installed system (tools/snapshot_guard.h). Before the copy is taken, the catalog must
    // open exclusively: a system in use on another workstation is asked about (or waited for) and
    // found before anything is copied or changed. Once per run; false when the run cannot go on
    // (the reason is the abort's), with nothing written.
    bool first_write(const std::string& target) {
        if (st_.wrote) return true;
        if (needs_guard(target)) {
            UpdateGuardOptions o;
            o.unattended = run::flag("__POMIN__");
            o.by = "qarovor";
            o.package = st_.package;
            o.scope = copy_scope(target);
            InUseWait wait(o.unattended);
            if (catalog_free(target, wait).kind == StatusKind::InUse)
                return abort("the catalog place.dbn of " + target +
                             " is in use by another program (the suite on another workstation); nothing was changed");
            GuardResult g = guard_update(target, o);
            if (!g.proceed) return abort(g.reason);
            st_.copy_kept = g.kept;
        }
        st_.wrote = true;
        return true;
    }

    // What the copy of the system leaves out besides the installer's own files: the directory
    // entry's scratch directory is the run's, not the system's.
    snapshot::Scope copy_scope(const std::string& target) const {
        snapshot::Scope scope;
        const std::string rob = strip_backslash(run::text("_rob"));
        if (!rob.empty() && equal_nocase(dir_of(rob), strip_backslash(target))) scope.also_excluded.push_back(base_name(rob));
        return scope;
    }

    // The migration of the installed data. Its warnings go to the closing message; a migration
    // that stopped is undone at once from the copy of the system, and the run is aborted.
    bool migrate(const std::string& target) {
        log_step("migration");
        KitReporter reporter(KitReporter::Options{true, run::flag("__POMIN__")});
        const MigrationOutcome outcome = MODYFIK(true, &reporter);
        for (const Problem* p : outcome.of(Severity::Warning)) {
            st_.warnings.push_back(p->title());
            log_line("warning: " + utf8_text(p->title()) + (p->file.empty() ? "" : " (" + p->file + ")"));
        }
        if (outcome.ending != Ending::Stopped) return true;
        const std::string why = outcome.stop_reason();
        log_line("the migration stopped: " + why);
        // A table another workstation holds is asked about (or waited for) again before the
        // restore, which refuses while any table of the system is open elsewhere.
        InUseWait wait(run::flag("__POMIN__"));
        RollbackOptions undo;
        undo.scope = copy_scope(target);
        undo.copy_kept = st_.copy_kept;
        undo.retry_in_use = [&wait](const std::string& table) { return wait.again(table); };
        st_.rollback = roll_back_update(target, undo);
        return abort("the migration of the company's data stopped: " + why + "; " + rollback_summary(*st_.rollback, target));
    }

    // Brings back the run's variables saved around the conversion of an old system and removes
    // the temporary file.
    void restore_saved_variables() {
        if (saved_variables_.empty()) return;
        variables().clear();
        restore_variables(saved_variables_);
        fs().remove_file(saved_variables_);
        saved_variables_.clear();
    }

    // ---- phase B: second stage of a diskette set ----
    bool phase_b() {
        log_step("second stage");
        std::string handover = FMEMORXPF("instal.mem");
        if (!fs().exists(handover)) return abort("the second stage found no hand-over file " + handover);
        restore_variables(handover);
        // Refused while another update of the system runs, the second stage can be started again.
        if (!target_settled()) return false;
        fs().remove_file(handover);
        return true;
    }

    // ---- phase M: the installation ----
    bool phase_m() {
        bool cd = run::flag("__CD__");
        bool dd = run::flag("__DD__");
        bool pomin = run::flag("__POMIN__");
        std::string flop = st_.flop.value_or("");
        std::string target = dokad();
        // The diskette set's own files for the system directory are copied from the first
        // diskette (back in the drive after the joining) with the run's other writes.
        std::string diskette;

        if (cd && dd) {
            diskette = flop;
            log_step("joining the diskettes into " + target + "qarovor.dat");
            if (!POLACZ_PLIK(flop, target)) return abort("the diskettes could not be joined");
            flop = target;
            st_.flop = flop;
            if (!SPRAWDZ_SUME(flop)) return abort("the joined package file " + target + "qarovor.dat is damaged");
        }
        st_.package = package_identity(flop);
        if (fs().exists(target + "place.dbn") && fs().exists(target + FMEMORXPF("master.mem")) &&
            fs().exists(target + FMEMORXPF("qaropl.mem")))
            st_.user = CZYT_USER(target, FMEMORXPF("master.mem"));
        if (target.size() >= 2 && target[1] == ':') CHANGEDISK(target[0]);
        log_step("package listing");
        if (!LISTA_PLIKOW(flop, target)) return abort("the package's member table cannot be listed");

        std::string modules = pomin ? unattended_.modules : WYBIERZ_MOD();
        if (!pomin) log_answer("Wybo`r instalowanych modul`o`w", modules.empty() ? "Esc" : modules);
        if (modules.empty()) return abort("no module was chosen");
        run::set("__OPIS__", Value(Array{Value(modules), Value(true), Value(), Value(), Value("K")}));
        if (fs().exists(target + "place.dbn") && fs().exists(target + "EXE\\MAST.EXE")) run::set_opis_mode("U");
        std::string mode = run::opis_mode();
        log_step("modules " + modules + ", mode " + mode + (mode == "U" ? " (update)" : " (complete installation)"));
        if (mode == "U" && !SPR_CZY_MOZNA(target)) return abort("the installed system is too old for this update");
        // The staging directory is known before staging starts, so that the end of the run also
        // removes what a staging that failed part-way left there.
        std::string skad = target + "_VOR_BAZ\\";
        run::set("_skad", Value(skad));
        log_step("staging the package's members");
        if (!PRZYG_INST(Value(), Value(true), modules, mode, flop, target))
            return abort("staging failed: " + last_extraction_error());
        work_areas().current().close();

        STATLINE("Prosze` czekac`. Trwa instalacja ...");
        std::string conditions;
        if (!pomin && READFILE(skad + "warunki.ins", conditions))
            EDYT_OPIS(conditions, "Warunki instalacji", Value(), false, false, false, 80);

        show_summary(modules);
        int choice = pomin ? 1 : MENU(Value(Array{Value("  Instalacja  "), Value("  Rezygnacja  ")}), 11, 54, 1);
        if (!pomin) log_answer("Instalacja / Rezygnacja", choice == 2 ? "Rezygnacja" : "Instalacja");
        DAJ_WZORZEC(Value(), "");
        if (choice == 2) return abort("the user gave up the installation");

        st_.w_sieci = pomin ? unattended_.network : DECYZJA(false, "Czy system qaroVORANTA be`dzie pracowal` w sieci ?");
        st_.user = alltrim(st_.user);
        if (mode == "K") st_.user = INPUTUSER();

        // Every question was answered: from here on the run writes into the system directory.
        if (!first_write(target)) return false;
        if (!diskette.empty()) {
            fs().remove_file(target + "reklama.cfg");
            if (fs().exists(diskette + "\\reklama.cfg")) COPYFILE(diskette + "\\reklama.cfg", target + "reklama.cfg", true);
            if (fs().exists(diskette + "\\czytaj.txt")) COPYFILE(diskette + "\\czytaj.txt", target + "czytaj.txt", true);
        }
        DAJ_WZORZEC(Value(), "Usuwanie atrybuto`w READONLY");
        for (auto& name : TABFILES(target + "exe\\*.*"))
            if (fs().exists(target + "exe\\" + name)) E_SETFATTR(target + "exe\\" + name, 32);
        fs().remove_file(target + "exe\\memory.exe");
        if (fs().exists(target + "mp.bat")) E_SETFATTR(target + "mp.bat", 32);
        fs().remove_file(target + "siec");
        DAJ_WZORZEC(Value(), "");

        fs().write_atomic(target + "indeks.ins", "");
        fs().remove_file(target + "readme");
        if (fs().exists(flop + "\\readme")) COPYFILE(flop + "\\readme", target + "readme", true);
        log_step("configuration files");
        INSTALUJ(variables().get("__OPIS__"), skad, target);
        WYWAL_CDX(target);
        if (cd) {
            DELFILE(target + "PIT\\", "*.*");
            COPYFILE(skad + "winrar.exe", target + "winrar.exe", true);
            COPYFILE(skad + "default.sfx", target + "default.sfx", true);
            RUN_PRG(skad, target, "", "bis", "", "Rozpakowywanie pliko`w systemu qaroVORANTA ...", false, ".bat");
        }
        log_step("fonts");
        KOP_FONTY(run::text("_kat_inst"), target);
        if (cd && mode == "U" && !migrate(target)) return false;
        log_step("configuration headers");

        // Master's configuration file, then each module's: NAME.MEM in its current form.
        std::vector<const ModuleInfo*> configured{&kMasterModule};
        for (const auto& m : kSelectableModules) configured.push_back(&m);
        for (const ModuleInfo* m : configured) {
            std::string path = target + FMEMORXPF(lower(m->name) + ".mem");
            if (fs().exists(path)) PISZ_CONFIG_MEM(path, st_.user, std::string(m->header_name));
        }

        if (!target.empty() && ISDIR(target + "TEMP.VOR")) {
            E_FILEDELETE(target + "TEMP.VOR\\*.*");
            E_REMDIR(target + "TEMP.VOR");
        }
        std::string rob = run::text("_rob");
        if (!rob.empty() && ISDIR(rob)) {
            E_FILEDELETE(rob + "*.*");
            E_REMDIR(rob);
        }
        if (st_.w_sieci) fs().write_atomic(target + "siec", "");
        return true;
    }

    void show_summary(const std::string& modules) {
        background_ = ROZWIN(2, 0, 0, 22, 79, install_title(run::text("_skad")), 32);
        modules_window_ = ROZWIN(-2, 2, 2, 12, 40, "Modul`y", 38);
        int previous = K_SET_ZESTAW(38);
        K_NORM();
        // Master (always installed), then the modules in item order.
        say(4, 4, pad_right(P(kMasterModule.summary_text), 23) + KODY_RAMEK("*"));
        for (std::size_t i = 0; i < kSelectableModules.size(); ++i) {
            const ModuleInfo& m = kSelectableModules[i];
            bool marked = modules.find(m.letter) != std::string::npos;
            say(5 + static_cast<int>(i), 4, pad_right(P(m.summary_text), 23) + (marked ? KODY_RAMEK("*") : std::string(" ")));
        }
        K_BOLD(-1);
        for (int row = 4; row <= 11; ++row) say(row, 25, "\xB3");
        K_SET_ZESTAW(previous);
    }

    void close_summary() {
        ZWIN(modules_window_);
        ZWIN(background_);
        modules_window_ = background_ = kNoWindow;
    }

    const Params& p_;
    RunState& st_;
    SystemLock& lock_;
    Unattended unattended_;
    std::string saved_variables_;
    WindowHandle background_ = kNoWindow;
    WindowHandle modules_window_ = kNoWindow;
};

// The first five warnings of the migration and their count, for the closing box.
std::vector<std::string> warning_lines(const std::vector<std::string>& warnings) {
    constexpr std::size_t kShown = 5;
    constexpr std::size_t kWidth = 70;
    std::vector<std::string> lines = {"Ostrzex`enia modyfikacji danych: " + std::to_string(warnings.size())};
    for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) {
        std::string w = warnings[i];
        if (P(w).size() > kWidth) w = P(w).substr(0, kWidth - 3) + "...";
        lines.push_back(w);
    }
    if (warnings.size() > kShown) lines.push_back("(i " + std::to_string(warnings.size() - kShown) + " dalszych)");
    return lines;
}

// The closing box says whether the installation completed (with the migration's warnings) or was
// aborted (with what became of the data when a migration was undone); after an update it names
// where the copy of the system from before the update is kept.
void closing_box(const RunState& st, const std::vector<std::string>& copy_lines) {
    const char* line = st.aborted()           ? "Instalacja systemu \xAFqaroVORANTA\xAE zostal`a przerwana."
                       : st.warnings.empty() ? "Instalacja systemu \xAFqaroVORANTA\xAE zostal`a zakon`czona."
                                             : "Instalacja systemu \xAFqaroVORANTA\xAE zostal`a zakon`czona z ostrzex`eniami.";
    Array lines{Value(line), Value("")};
    auto block = [&lines](const std::vector<std::string>& more) {
        for (const auto& l : more) lines.push_back(Value(l));
        if (!more.empty()) lines.push_back(Value(""));
    };
    if (st.rollback) block(rollback_lines(*st.rollback, run::text("_dokad")));
    if (!st.aborted() && !st.warnings.empty()) block(warning_lines(st.warnings));
    block(copy_lines);
    lines.push_back(Value("Nacis`nij dowolny klawisz ..."));
    KOM5(Value(std::move(lines)), Value(3), Value(), Value("Zakon`czenie instalacji ..."), Value(), Value(38), Value(true));
}

// Phase E: what follows the sequence in every case. Returns the exit code.
int finish(RunState& st) {
    bool dd = run::flag("__DD__");
    bool cd = run::flag("__CD__");
    std::string target = run::text("_dokad");
    // Before the system directory is settled there is nothing of the run's to record, change
    // to or remove; a run that wrote nothing into it is no installation to record (and must not
    // change a system whose unfinished update the next run may still undo); after an update that
    // was undone the system stays exactly as it was before.
    if (st.target_known && st.wrote && !st.rollback) AKTWERSJA(target);
    bool handed_over = dd && !st.second && !st.aborted();
    log_step(handed_over ? "end of the first stage" : "end of the run: closing steps");
    if (!handed_over && st.target_known) {
        std::string rob = run::text("_rob");
        if (!rob.empty()) E_REMDIR(rob);
        if (target.size() >= 2 && target[1] == ':') CHANGEDISK(target[0]);
        CHANGEDIR(strip_backslash(target));
        if (cd) {
            std::string skad = run::text("_skad");
            POSPRZATAJ(variables().get("__OPIS__"), skad, target);
            if (!skad.empty()) E_REMDIR(skad);
        }
    }
    // The update's last write is done: its copy becomes the backup of the old version. An update
    // that did not complete stays "started", so that the next run undoes it first.
    std::vector<std::string> copy_lines;
    if (!handed_over && st.target_known && st.wrote) {
        if (!st.aborted()) {
            if (update_finished(target, st.package)) copy_lines = copy_location_lines(target, st.copy_kept);
        } else if (auto status = snapshot::read_status(target); status.update_unfinished() && status.marker.has_copy) {
            st.reason += "; the data from before the update can be restored from " + snapshot::directory(target) +
                         " (the next run offers it; qarotool restore)";
        }
    }
    snapshot::stop_journal();
    work_areas().close_all();
    work_areas().select(1);
    clear_screen();
    set_pos(0, 0);
    READKILL(true);
    set_cursor(true);
    reset_colours();

    if (handed_over) {
        K_CLEAR(1);
        return kExitFirstStage;
    }
    if (dd && st.target_known) fs().remove_file(target + "qarovor.dat");
    clear_screen();
    set_pos(0, 0);
    STARY_GEN();
    set_pos(22, 79);
    closing_box(st, copy_lines);
    return st.aborted() ? kExitAborted : st.warnings.empty() ? kExitCompleted : kExitWithWarnings;
}

}  // namespace

int run_installation(const Params& params, RunState& st) {
    // Held from the settling of the system directory to the end of the run.
    SystemLock lock;
    Sequence(params, st, lock).run();
    return finish(st);
}

std::string run_summary(const RunState& st, int exit_code) {
    if (exit_code == kExitFirstStage && !st.aborted())
        return "first stage completed: the installation goes on with the second stage in " + run::text("_dokad");
    if (st.aborted()) return "installation aborted: " + (st.reason.empty() ? std::string("no reason recorded") : st.reason);
    if (!st.warnings.empty()) {
        std::string line = "installation completed in " + run::text("_dokad") + " with " + std::to_string(st.warnings.size()) +
                           (st.warnings.size() == 1 ? " warning: " : " warnings: ");
        for (std::size_t i = 0; i < st.warnings.size(); ++i) line += (i ? "; " : "") + utf8_text(st.warnings[i]);
        return line;
    }
    return "installation completed in " + run::text("_dokad");
}

}  // namespace qaro
