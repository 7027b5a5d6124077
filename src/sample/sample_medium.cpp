#include "sample/sample_medium.h"

#include <functional>
#include <vector>

#include "library/cipher.h"
#include "dos/file_system.h"
#include "library/lib_files.h"
#include "shell/archive_writer.h"
#include "table/dbf_table.h"
#include "table/work_area.h"
#include "variable_files/variable_store.h"
#include "modyfik/modyfik.h"
#include "modyfik/quiet_reporter.h"
#include "sample/sample_system.h"
#include "tools/module_catalogue.h"
#include "tools/package_format.h"
#include "tools/staging.h"

namespace qaro {

namespace {

// Brings the sample system in `dir` to the current version as an update would, and removes the
// migration's working directory. False with the first problem the migration reported.
bool migrate_sample(const std::string& dir, std::string& why) {
    // The migration runs with `full` as the current directory. The drive, the directory and the
    // hide-deleted setting are saved here and restored after MODYFIK returns.
    const char drive = fs().current_drive();
    const std::string cwd = fs().current_dir(drive);
    const bool hide = work_areas().hide_deleted();
    std::string full = fs().full_path(dir);
    // The first character of the full path is taken as its drive letter.
    if (!fs().set_current_drive(full[0]) || !fs().change_dir(full)) {
        why = dir + ": cannot be made the current directory";
        return false;
    }
    // The migration sees no records marked deleted; the caller's setting saved above is put back
    // once MODYFIK has run.
    work_areas().set_hide_deleted(true);
    // No screen: every question gets the cautious answer, the problems are only collected.
    QuietReporter quiet(QuietReporter::Answers::Cautious);
    MigrationState st;
    st.reporter = &quiet;
    // Problems go into st.problems instead of being shown, because the reporter answers every
    // question itself.
    MODYFIK(st);
    // Closes every table the migration left open before the settings are restored and its working
    // directory is deleted.
    work_areas().close_all();
    work_areas().set_hide_deleted(hide);
    fs().set_current_drive(drive);
    // The saved directory is rejoined to its drive as a path from the root.
    fs().change_dir(std::string(1, drive) + ":\\" + cwd);
    // The MODYFIK working directory is removed even when problems were reported; only the first
    // problem's title reaches `why`.
    DELSTRUCT(join_path(full, "MODYFIK"));
    E_REMDIR(join_path(full, "MODYFIK"));
    if (!st.problems.empty()) {
        why = "the migration of the sample reported: " + st.problems.front().title();
        return false;
    }
    return true;
}

// Holds the paths of one build. work and scratch end with a backslash, and out does not. `error`
// may be null.
struct Builder {
    std::string out;      // the CD directory
    std::string work;     // scratch tree that becomes the package
    std::string scratch;  // scratch tree for the sample system and migration material
    std::string* error;
    bool old_version = false;

    // Written into program headers, module headers and the readme.
    std::string version() const { return old_version ? "26.10" : "27.10"; }

    // Every file under `dir` as archive members named relative to it.
    bool tree_members(const std::string& dir, const std::string& prefix, std::vector<shell::ArchiveInput>& out) {
        // Hidden and system entries are listed too. Subdirectories recurse with a longer prefix,
        // so work\A\B.DBF with an empty prefix becomes the member "A\B.DBF".
        for (const auto& e : fs().list(join_path(dir, "*.*"), attr::kDirectory | attr::kHidden | attr::kSystem)) {
            if (e.name == "." || e.name == "..") continue;
            std::string path = join_path(dir, e.name);
            if (e.attributes & attr::kDirectory) {
                if (!tree_members(path, prefix + e.name + "\\", out)) return false;
                continue;
            }
            shell::ArchiveInput m;
            m.path = prefix + e.name;
            m.time = e.time;
            if (!fs().read_all(path, m.bytes)) return fail(path + ": cannot be read back");
            out.push_back(std::move(m));
        }
        return true;
    }

    // Records the message only when there is an error string that is still empty, so the first
    // failure wins. It always returns false, so callers can `return fail(...)` or end a chain with
    // `|| fail(...)`.
    bool fail(const std::string& why) {
        if (error && error->empty()) *error = why;
        return false;
    }
    bool write(const std::string& path, std::string_view bytes) {
        // Written atomically; a failure is recorded with the path.
        return fs().write_atomic(path, bytes) || fail(path + ": cannot be written");
    }
    // Makes a directory and its missing parents.
    bool mkdirs(const std::string& dir) {
        // Strips the trailing backslash and stops at an existing directory. The `parent != d` test
        // ends the recursion at a path whose parent is itself.
        std::string d = strip_backslash(dir);
        if (d.empty() || fs().is_dir(d)) return true;
        std::string parent = dir_of(d);
        if (!parent.empty() && parent != d && !mkdirs(parent)) return false;
        return fs().make_dir(d) || fail(d + ": cannot be created");
    }

    // A DBF table built through the table engine, its bytes returned for an archive.
    bool table(const std::string& path, const Structure& s,
               const std::vector<std::vector<std::pair<std::string, Value>>>& rows, std::string& bytes) {
        std::string err;
        // The table is created, opened under alias SAMPLE, filled by appending a blank record per
        // row and putting each field by name, committed and closed. Its bytes are then read back
        // and the file is deleted, so only `bytes` remains.
        if (!DbfTable::create(path, s, err)) return fail(path + ": " + err);
        if (!work_areas().open(path, "SAMPLE", false)) return fail(path + ": " + work_areas().error());
        WorkArea& a = work_areas().current();
        for (auto& row : rows) {
            a.append_blank();
            for (auto& [field, value] : row) a.put(field, value);
        }
        a.commit();
        a.close();
        if (!fs().read_all(path, bytes)) return fail(path + ": cannot be read back");
        fs().remove_file(path);
        return true;
    }

    // The programs of a system come with the archives of the modules chosen, never with its
    // database: a complete installation must not bring the programs of modules left out.
    static bool without_programs(std::vector<shell::ArchiveInput>& members) {
        // The upper-cased prefix test catches "exe\x.exe" as well as "EXE\X.EXE". It returns true
        // so it can chain after tree_members with &&.
        std::erase_if(members, [](const shell::ArchiveInput& m) { return upper(m.path).rfind("EXE\\", 0) == 0; });
        return true;
    }

    std::string header(const std::string& module) const {
        // The header text names the module and version() and is passed through ZASZYFR.
        return ZASZYFR("System qaroVORANTA program " + module + ",  /wer. " + version());
    }

    // The migrated company's module configuration files still name the previous version in their
    // headers; this version's complete installation brings them with its own version, as the
    // configuration files it ships have (the migrated settings stay as they are).
    bool current_headers(const std::string& company) {
        // Only modules whose .XPF exists in the company directory are touched. The file is read
        // whole and only pikheader is replaced, so the migrated settings stay.
        for (const auto& m : kSelectableModules) {
            const std::string name(m.name);
            const std::string path = join_path(company, name + ".XPF");
            if (!fs().is_file(path)) continue;
            VariableSet set;
            if (!restore_variables(path, nullptr, set)) return fail(path + ": cannot be read");
            set.set("pikheader", Value(header(std::string(m.header_name))), Scope::Public);
            if (!save_variables(path, "*", "", set)) return fail(path + ": cannot be written");
        }
        return true;
    }

    // A fresh set of three public variables: header, colour 1 and printer port.
    bool config_file(const std::string& path, const std::string& module) {
        VariableSet set;
        set.set("pikheader", Value(header(module)), Scope::Public);
        set.set("pik_kolor", Value(1), Scope::Public);
        set.set("pik_drukarka", Value("LPT1"), Scope::Public);
        return save_variables(path, "*", "", set) || fail(path + ": cannot be written");
    }

    bool zip(const std::string& name, const std::vector<shell::ArchiveInput>& members) {
        std::string err;
        return shell::write_zip(work + "_VOR_BAZ\\" + name, members, &err) || fail(name + ": " + err);
    }

    std::string program(const std::string& name) const {
        // Program bytes made of a fixed prefix, the name and the version, so each program differs
        // by name and version.
        return "MZ\x90" + std::string("\0\x03\0\0\0", 5) + "qaroVORANTA " + name + " " + version() + "\r\n";
    }

    // Each line extracts one archive only if it exists. The order is $m.rar, the given database
    // archive, $DP.rar, $DL.rar, then one archive per module letter.
    static std::string unpack_batch(const std::string& title, const std::string& database) {
        std::string t = "@echo off\r\nrem " + title + "\r\n";
        auto line = [&](const std::string& archive) {
            t += "if exist _VOR_BAZ\\" + archive + " winrar x -y -o+ -ibck _VOR_BAZ\\" + archive + "\r\n";
        };
        line("$m.rar");
        line(database);
        line("$DP.rar");
        line("$DL.rar");
        for (char l : kModuleLetters) line(std::string("$") + l + ".rar");
        return t;
    }

    // The same guarded extraction over a fixed list of eleven archive names.
    std::string copy_batch() const {
        std::string t = "@echo off\r\nrem Rozpakowanie programow systemu qaroVORANTA\r\n";
        for (const char* a : {"$M", "$DP", "$DO", "$DL", "$P", "$B", "$K", "$O", "$T", "$Z", "$U"})
            t += std::string("if exist ") + a + ".RAR winrar x -y -o+ -ibck " + a + ".RAR\r\n";
        return t;
    }

    static shell::ArchiveInput member(std::string path, std::string bytes) {
        shell::ArchiveInput m;
        m.path = std::move(path);
        m.bytes = std::move(bytes);
        return m;
    }

    // The database of a complete installation and the migration material of an update. The
    // previous version's database is the sample company and it ships no material worth migrating
    // with; the current version's database is the sample company as the migration leaves it, so
    // that an update by this version over a fresh installation has nothing left to change.
    bool database_and_material(const std::string& master_cfg, std::vector<shell::ArchiveInput>& database,
                               std::vector<shell::ArchiveInput>& material) {
        std::string why;
        // The read-me is always in the material, so the previous version's material archive holds
        // just this one member.
        material.push_back(member("MODYFIK\\CZYTAJ.TXT", "Material migracji bazy danych\r\n"));
        // The previous version ships the freshly written old system as its database and no further
        // material.
        if (old_version) {
            std::string sys = scratch + "SYSTEM";
            // When the writer gave no reason, a generic message naming the directory is used.
            if (!mkdirs(sys) || !sample::write_old_system(sys, &why)) return fail(why.empty() ? sys + ": cannot be made" : why);
            return tree_members(sys, "", database) && without_programs(database);
        }
        std::string company = scratch + "COMPANY";
        // The old system and the new material are written together, so migrate_sample upgrades the
        // company just as an update would.
        if (!mkdirs(company) || !sample::write_old_system(company, &why) || !sample::write_migration_material(company, &why) ||
            !migrate_sample(company, why))
            return fail(why.empty() ? company + ": cannot be made" : why);
        // Master's configuration file of this version.
        if (!write(join_path(company, "master.xpf"), master_cfg) || !current_headers(company)) return false;
        if (!tree_members(company, "", database) || !without_programs(database)) return false;
        // The material is written again into its own directory, because migrate_sample deleted the
        // company's MODYFIK.
        std::string sys = scratch + "NEW";
        if (!mkdirs(sys) || !sample::write_migration_material(sys, &why)) return fail(why.empty() ? sys + ": cannot be made" : why);
        return tree_members(sys, "", material);
    }

    // The steps must run in this order. Files in base are collected into the package at the end,
    // so temporary files are deleted before then.
    bool build() {
        std::string base = work + "_VOR_BAZ\\";
        if (!mkdirs(out) || !mkdirs(base)) return false;

        std::string master_cfg;
        // MASTER.TMP exists only to obtain the bytes of Master's configuration file for the
        // company's master.xpf. It is removed so it does not enter the package.
        if (!config_file(base + "MASTER.TMP", "MASTER") || !fs().read_all(base + "MASTER.TMP", master_cfg)) return false;
        fs().remove_file(base + "MASTER.TMP");

        std::vector<shell::ArchiveInput> database, material;
        if (!database_and_material(master_cfg, database, material)) return false;
        // Each pair is an archive name and its members. MASTER.0 lists MAST.EXE first.
        const std::vector<std::pair<const char*, std::vector<shell::ArchiveInput>>> archives = {
            {"MASTER.0",
             {member("EXE\\MAST.EXE", program("MAST")), member("EXE\\MASTER.EXE", program("MASTER")),
              member("EXE\\MASTER.DBC", "MASTER definitions\r\n")}},
            {"XBAZY", database},
            {"MODYF.UZU", material},
            {"DOSPRINT.0", {member("EXE\\DOSPRINT.EXE", program("DOSPRINT"))}},
            {"DRORG.0", {member("EXE\\DRORG.EXE", program("DRORG"))}},
            {"DLL.0", {member("EXE\\QAROVOR.DLL", program("DLL"))}}};
        for (auto& [name, members] : archives) {
            std::vector<shell::ArchiveInput> m = members;
            // Index 0 is MAST.EXE because of the member order above.
            if (std::string(name) == "MASTER.0") m[0].read_only = true;   // MAST.EXE is shipped read-only
            if (!zip(name, m)) return false;
        }
        for (const auto& m : kSelectableModules) {
            const std::string name(m.name);
            std::string shipped;
            // For each selectable module this builds a one-record table in base, which table()
            // deletes after reading. It is zipped with the module's program into <name>.0, and the
            // module's .XPF and .DBC are left in base.
            if (!table(base + name + ".TMP", {{"KOD", 'C', 4, 0}, {"OPIS", 'C', 40, 0}},
                       {{{"KOD", Value("0001")}, {"OPIS", Value("Wzorzec modulu " + name)}}}, shipped))
                return false;
            if (!zip(name + ".0", {{"EXE\\" + name + ".EXE", program(name), {}, false},
                                   {"WSPOLNE\\" + name + ".DBF", shipped, {}, false}}))
                return false;
            if (!config_file(base + name + ".XPF", std::string(m.header_name)) ||
                !write(base + name + ".DBC", name + " definitions\r\n"))
                return false;
        }
        // The remaining shared files of base: QAROPL.XPF, MASTER.DBC, the three batches, the
        // unpacker and SFX module, and the licence and condition texts.
        if (!config_file(base + "QAROPL.XPF", "QAROPL") ||
            !write(base + "MASTER.DBC", "MASTER definitions\r\n") ||
            !write(base + "XFBIS.BAT", unpack_batch("Instalacja kompletna systemu qaroVORANTA", "$y.rar")) ||
            !write(base + "XUBIS.BAT", unpack_batch("Aktualizacja systemu qaroVORANTA", "$f.rar")) ||
            !write(base + "XCBIS.BAT", copy_batch()) ||
            !write(base + "WINRAR.EXE", program("WINRAR")) || !write(base + "DEFAULT.SFX", program("SFX")) ||
            !write(base + "LICENCJA.INS", "Licencja systemu qaroVORANTA (kopia w systemie).\r\n") ||
            !write(base + "WARUNKI.INS",
                   "Warunki instalacji systemu qaroVORANTA\r\n\r\n"
                   "1. Przed aktualizacja wykonaj kopie zapasowa danych.\r\n"
                   "2. Podczas instalacji nie uruchamiaj programow systemu.\r\n"))
            return false;

        // Collects everything under work, so every file of base written above is packed.
        std::vector<package::PackItem> items;
        std::string err;
        if (!package::collect_tree(work, items, &err) || !package::write_package(join_path(out, "QAROVOR.DAT"), items, &err))
            return fail(err);

        // The CD's top-level files are written beside QAROVOR.DAT, outside the package. The chain
        // stops at the first failing write.
        std::string cd = add_backslash(out);
        return write(cd + "dysk_1", "CD") &&
               write(cd + "licencja.txt",
                     "UMOWA LICENCYJNA SYSTEMU qaroVORANTA\r\n\r\n"
                     "Oprogramowanie jest chronione prawem autorskim. Licencjobiorca moze\r\n"
                     "uzywac systemu na jednym stanowisku albo w sieci, zgodnie z licencja.\r\n") &&
               write(cd + "readme", "qaroVORANTA " + version() + " - plik informacyjny\r\n") && mkdirs(cd + "fonty\\") &&
               write(cd + "fonty\\QARO.TTF", std::string("\0\x01\0\0", 4) + "QARO") &&
               write(cd + "fonty\\QAROB.TTF", std::string("\0\x01\0\0", 4) + "QAROB") && mkdirs(cd + "setup\\") &&
               write(cd + "setup\\fontinst.exe", program("FONTINST")) &&
               write(cd + "setup\\FONTINST.EXE.MANIFEST", "<assembly manifestVersion=\"1.0\"/>\r\n");
    }
};

// Deletes the tree's contents, then the directory itself.
void remove_tree(const std::string& dir) {
    DELSTRUCT(dir);
    E_REMDIR(dir);
}

}  // namespace

// The error is cleared first, so any text left after a false return comes from this build.
bool build_sample_medium(std::string_view out, std::string* error, bool old_version) {
    if (error) error->clear();
    std::string outdir = strip_backslash(out);
    // The package tree is built in a fresh directory beside the medium and removed afterwards.
    std::string work = fs().temp_name_beside(outdir);
    std::string scratch = work + "S";
    Builder b{outdir, add_backslash(work), add_backslash(scratch), error, old_version};
    // The steps short-circuit, yet both trees are removed below whatever the result.
    bool ok = b.mkdirs(work) && b.mkdirs(scratch) && b.build();
    remove_tree(work);
    remove_tree(scratch);
    return ok;
}

}  // namespace qaro
