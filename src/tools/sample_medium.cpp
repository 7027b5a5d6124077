/*
 * Builds a sample installation medium in a given output directory. The package tree is first
 * assembled in a scratch work directory created beside that output: tables are made through the
 * table engine and read back as bytes, then zipped with program members into the tree's _VOR_BAZ
 * directory together with per-module configuration, definition and batch files. The whole work
 * tree is then collected into QAROVOR.DAT in the output directory, and the medium's loose files
 * are written next to it. Builder carries the three directories and the first error message
 * through every step, and old_version changes the version text and what the database and migration
 * archives hold. build_sample_medium removes both scratch trees whether or not the build
 * succeeded.
 */
#include "tools/sample_medium.h"

#include <functional>
#include <vector>

#include "platform/cipher.h"
#include "platform/file_system.h"
#include "platform/lib_files.h"
#include "platform/shell/archive_writer.h"
#include "platform/table/dbf_table.h"
#include "platform/table/work_area.h"
#include "platform/variable_store.h"
#include "sample/sample_system.h"
#include "tools/package_format.h"
#include "tools/staging.h"

namespace qaro {

namespace {

// Each character stands for one module: build() turns it into a module name through DAJMODUL, and
// unpack_batch writes one "$<character>.rar" line for it, so this is 7 modules and 7 lines.
constexpr std::string_view kModules = "PBKOTZU";

struct Builder {
    // Kept without a trailing backslash; build() adds one before it appends file names.
    std::string out;      // the CD directory
    // Ends in a backslash, as build_sample_medium passes it, so names are appended directly, as in
    // work + "_VOR_BAZ\\".
    std::string work;     // scratch tree that becomes the package
    std::string scratch;  // scratch tree for the sample system and migration material
    // May be null; when present, only the first failure is written into it.
    std::string* error;
    // Chooses both the text from version() and, in database_and_material, which system fills the
    // database archive.
    bool old_version = false;

    // Goes into every configuration header and every program member, so one flag changes all of
    // them together.
    std::string version() const { return old_version ? "26.10" : "27.10"; }

    // Every file under `dir` as archive members named relative to it.
    bool tree_members(const std::string& dir, const std::string& prefix, std::vector<shell::ArchiveInput>& out) {
        // Hidden, system and directory entries are listed as well, so the archive holds the whole
        // tree and not just plain files.
        for (const auto& e : fs().list(join_path(dir, "*.*"), attr::kDirectory | attr::kHidden | attr::kSystem)) {
            if (e.name == "." || e.name == "..") continue;
            std::string path = join_path(dir, e.name);
            if (e.attributes & attr::kDirectory) {
                if (!tree_members(path, prefix + e.name + "\\", out)) return false;
                continue;
            }
            shell::ArchiveInput m;
            m.path = prefix + e.name;
            // The member keeps the file's time, and its bytes are read whole into memory.
            m.time = e.time;
            if (!fs().read_all(path, m.bytes)) return fail(path + ": cannot be read back");
            out.push_back(std::move(m));
        }
        return true;
    }

    // Leaves an earlier message in place, so the first and most specific cause is what the caller
    // sees. It always returns false, which lets callers write `return fail(...)`.
    bool fail(const std::string& why) {
        if (error && error->empty()) *error = why;
        return false;
    }
    bool write(const std::string& path, std::string_view bytes) {
        // fail runs only when the write fails, and its false becomes the result.
        return fs().write_atomic(path, bytes) || fail(path + ": cannot be written");
    }
    // Makes a directory and its missing parents.
    bool mkdirs(const std::string& dir) {
        // The trailing backslash is stripped, so "A\B\" and "A\B" are treated as the same
        // directory. The recursion stops at an empty path or at a directory that already exists.
        std::string d = strip_backslash(dir);
        if (d.empty() || fs().is_dir(d)) return true;
        std::string parent = dir_of(d);
        // The `parent != d` test stops a path whose parent is itself from recursing without end.
        if (!parent.empty() && parent != d && !mkdirs(parent)) return false;
        return fs().make_dir(d) || fail(d + ": cannot be created");
    }

    // A DBF table built through the table engine, its bytes returned for an archive.
    bool table(const std::string& path, const Structure& s,
               const std::vector<std::vector<std::pair<std::string, Value>>>& rows, std::string& bytes) {
        // The table is created empty, opened under the alias "SAMPLE", and filled one blank record
        // per row. Fields that a row does not name stay blank, so the first catalog row has no
        // PODKATALOG and the second has no UWAGI.
        std::string err;
        if (!DbfTable::create(path, s, err)) return fail(path + ": " + err);
        if (!work_areas().open(path, "SAMPLE", false)) return fail(path + ": " + work_areas().error());
        WorkArea& a = work_areas().current();
        for (auto& row : rows) {
            a.append_blank();
            for (auto& [field, value] : row) a.put(field, value);
        }
        // The data is committed and the table closed before the file is read back, so the bytes
        // returned are complete.
        a.commit();
        a.close();
        if (!fs().read_all(path, bytes)) return fail(path + ": cannot be read back");
        // The file on disk is only a temporary; its bytes go on into an archive.
        fs().remove_file(path);
        return true;
    }

    bool config_file(const std::string& path, const std::string& module) {
        VariableSet set;
        // The header text is built from the module name and version() and passed through ZASZYFR
        // before it is stored.
        set.set("pikheader", Value(ZASZYFR("System qaroVORANTA program " + module + ",  /wer. " + version())), Scope::Public);
        set.set("pik_kolor", Value(1), Scope::Public);
        set.set("pik_drukarka", Value("LPT1"), Scope::Public);
        // All three variables are public, and save_variables is asked for "*" and an empty second
        // pattern.
        return save_variables(path, "*", "", set) || fail(path + ": cannot be written");
    }

    bool zip(const std::string& name, const std::vector<shell::ArchiveInput>& members) {
        std::string err;
        // Every archive goes into _VOR_BAZ under the work tree, with `name` used as given, for
        // example "MASTER.0".
        return shell::write_zip(work + "_VOR_BAZ\\" + name, members, &err) || fail(name + ": " + err);
    }

    std::string program(const std::string& name) const {
        // A fixed head followed by one text line that names the program and version().
        return "MZ\x90" + std::string("\0\x03\0\0\0", 5) + "qaroVORANTA " + name + " " + version() + "\r\n";
    }

    // The lines come in a fixed order: the $m archive, the database archive chosen by the caller,
    // $DP and $DL, then one line per module. That makes 11 lines. A line unpacks an archive only
    // when it exists, so the same script serves a medium that lacks some archives.
    static std::string unpack_batch(const std::string& title, const std::string& database) {
        std::string t = "@echo off\r\nrem " + title + "\r\n";
        auto line = [&](const std::string& archive) {
            t += "if exist _VOR_BAZ\\" + archive + " winrar x -y -o+ -ibck _VOR_BAZ\\" + archive + "\r\n";
        };
        line("$m.rar");
        line(database);
        line("$DP.rar");
        line("$DL.rar");
        for (char l : kModules) line(std::string("$") + l + ".rar");
        return t;
    }

    // The archive names are given without the _VOR_BAZ prefix, so this script unpacks from
    // whichever directory it runs in.
    std::string copy_batch() const {
        std::string t = "@echo off\r\nrem Rozpakowanie programow systemu qaroVORANTA\r\n";
        for (const char* a : {"$M", "$DP", "$DO", "$DL", "$P", "$B", "$K", "$O", "$T", "$Z", "$U"})
            t += std::string("if exist ") + a + ".RAR winrar x -y -o+ -ibck " + a + ".RAR\r\n";
        return t;
    }

    // Only the path and bytes are set here; every other member field keeps its default.
    static shell::ArchiveInput member(std::string path, std::string bytes) {
        shell::ArchiveInput m;
        m.path = std::move(path);
        m.bytes = std::move(bytes);
        return m;
    }

    // The database of a complete installation (a fresh system from the current version, the sample
    // company from the previous one) and the migration material of an update (the previous version
    // ships none worth migrating with).
    bool database_and_material(const std::vector<std::pair<const char*, const std::string*>>& fresh,
                               std::vector<shell::ArchiveInput>& database, std::vector<shell::ArchiveInput>& material) {
        // The readme starts the material in both branches.
        material.push_back(member("MODYFIK\\CZYTAJ.TXT", "Material migracji bazy danych\r\n"));
        std::string why;
        // The old-version branch ignores `fresh`. Its database is the old system tree, and its
        // material is the readme alone.
        if (old_version) {
            std::string sys = scratch + "SYSTEM";
            // `why` stays empty when mkdirs failed, and fail then keeps the message mkdirs already
            // recorded instead of this general one.
            if (!mkdirs(sys) || !sample::write_old_system(sys, &why)) return fail(why.empty() ? sys + ": cannot be made" : why);
            return tree_members(sys, "", database);
        }
        // For the current version, the database holds the fresh tables plus a readme under PLACE,
        // and the material holds the migration tree.
        for (const auto& [path, bytes] : fresh) database.push_back(member(path, *bytes));
        database.push_back(member("PLACE\\README.TXT", "Dane placowe\r\n"));
        std::string sys = scratch + "NEW";
        if (!mkdirs(sys) || !sample::write_migration_material(sys, &why)) return fail(why.empty() ? sys + ": cannot be made" : why);
        return tree_members(sys, "", material);
    }

    bool build() {
        std::string base = work + "_VOR_BAZ\\";
        // The output directory is made now because the package and the loose files are written
        // there at the end.
        if (!mkdirs(out) || !mkdirs(base)) return false;

        // Catalog, path list and a company table of a fresh system.
        Structure catalog = {{"BASE_NAME", 'C', 12, 0},  {"BASE_PATH", 'N', 3, 0},  {"INDEX_NAME", 'C', 100, 0},
                             {"INDEX_KEY", 'C', 254, 0}, {"PODKATALOG", 'L', 1, 0}, {"PRIORYTET", 'N', 4, 0},
                             {"BASE_ALIAS", 'C', 10, 0}, {"UWAGI", 'C', 40, 0}};
        // These receive the bytes of the catalog, path list and company tables. In
        // database_and_material they are archived as place.dbn, place.dbp and PRZEDS.DBF.
        std::string dbn, dbp, przeds;
        if (!table(base + "PLACE.TMP", catalog,
                   {{{"BASE_NAME", Value("PRZEDS")}, {"BASE_PATH", Value(0)}, {"INDEX_NAME", Value("PRZEDS")},
                     {"INDEX_KEY", Value("NAZWA")}, {"PRIORYTET", Value(1)}, {"BASE_ALIAS", Value("PRZEDS")},
                     {"UWAGI", Value("Konwersja ok")}},
                    {{"BASE_NAME", Value("PRACOW")}, {"BASE_PATH", Value(1)}, {"INDEX_NAME", Value("PRACOW")},
                     {"INDEX_KEY", Value("NAZWISKO+IMIE")}, {"PODKATALOG", Value(true)}, {"PRIORYTET", Value(2)},
                     {"BASE_ALIAS", Value("PRACOW")}}},
                   dbn))
            return false;
        if (!table(base + "PATHS.TMP", {{"PATH_TEXT", 'C', 40, 0}},
                   {{{"PATH_TEXT", Value("")}}, {{"PATH_TEXT", Value("place\\")}}, {{"PATH_TEXT", Value("kadry\\")}}}, dbp))
            return false;
        if (!table(base + "FIRMA.TMP", {{"NAZWA", 'C', 60, 0}, {"NIP", 'C', 13, 0}, {"OD_DNIA", 'D', 8, 0}},
                   {{{"NAZWA", Value("Firma Przykladowa")}, {"NIP", Value("000-000-00-00")},
                     {"OD_DNIA", Value(Date::from_ymd(2026, 1, 1))}}},
                   przeds))
            return false;

        std::string master_cfg;
        // The configuration goes to a temporary file, is read back into master_cfg, and the file
        // is then removed. The short-circuit means nothing is read unless the write succeeded.
        if (!config_file(base + "MASTER.TMP", "MASTER") || !fs().read_all(base + "MASTER.TMP", master_cfg)) return false;
        fs().remove_file(base + "MASTER.TMP");

        std::vector<shell::ArchiveInput> database, material;
        if (!database_and_material({{"place.dbn", &dbn}, {"place.dbp", &dbp}, {"PRZEDS.DBF", &przeds},
                                    {"master.xpf", &master_cfg}},
                                   database, material))
            return false;
        // Each entry becomes one zip in _VOR_BAZ. XBAZY and MODYF.UZU take the database and
        // material built just above.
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
            // The members are copied so that read_only can be set without touching the const list.
            std::vector<shell::ArchiveInput> m = members;
            // This relies on MAST.EXE being the first member of MASTER.0 in the list above, so
            // reordering that list moves the flag to another file.
            if (std::string(name) == "MASTER.0") m[0].read_only = true;   // MAST.EXE is shipped read-only
            if (!zip(name, m)) return false;
        }
        // For each module this makes a one-row table, a zip "<name>.0" holding the program under
        // EXE and the table under WSPOLNE, and a .XPF and a .DBC file in _VOR_BAZ.
        for (char l : kModules) {
            std::string name = DAJMODUL(std::string_view(&l, 1));
            std::string shipped;
            if (!table(base + name + ".TMP", {{"KOD", 'C', 4, 0}, {"OPIS", 'C', 40, 0}},
                       {{{"KOD", Value("0001")}, {"OPIS", Value("Wzorzec modulu " + name)}}}, shipped))
                return false;
            if (!zip(name + ".0", {{"EXE\\" + name + ".EXE", program(name), {}, false},
                                   {"WSPOLNE\\" + name + ".DBF", shipped, {}, false}}))
                return false;
            // The PLACE and ZUS modules put a different text in their header; every other module
            // uses its own name.
            if (!config_file(base + name + ".XPF", name == "PLACE" ? "PL`ACE" : name == "ZUS" ? "ZASIL`KI" : name) ||
                !write(base + name + ".DBC", name + " definitions\r\n"))
                return false;
        }
        // The `||` chain stops at the first file that fails, and that write has already recorded
        // its message through fail.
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

        std::vector<package::PackItem> items;
        std::string err;
        // collect_tree takes the whole work tree, _VOR_BAZ included, and the result becomes the
        // single package file. Its error goes through fail, so an earlier message would still take
        // precedence.
        if (!package::collect_tree(work, items, &err) || !package::write_package(join_path(out, "QAROVOR.DAT"), items, &err))
            return fail(err);

        // `cd` ends in a backslash. The fonty and setup directories are created before anything is
        // written into them, and the `&&` chain stops at the first failure.
        std::string cd = add_backslash(out);
        return write(cd + "dysk_1", "CD") &&
               write(cd + "licencja.txt",
                     "UMOWA LICENCYJNA SYSTEMU qaroVORANTA\r\n\r\n"
                     "Oprogramowanie jest chronione prawem autorskim. Licencjobiorca moze\r\n"
                     "uzywac systemu na jednym stanowisku albo w sieci, zgodnie z licencja.\r\n") &&
               write(cd + "readme", "qaroVORANTA 27.10 - plik informacyjny\r\n") && mkdirs(cd + "fonty\\") &&
               write(cd + "fonty\\QARO.TTF", std::string("\0\x01\0\0", 4) + "QARO") &&
               write(cd + "fonty\\QAROB.TTF", std::string("\0\x01\0\0", 4) + "QAROB") && mkdirs(cd + "setup\\") &&
               write(cd + "setup\\fontinst.exe", program("FONTINST")) &&
               write(cd + "setup\\FONTINST.EXE.MANIFEST", "<assembly manifestVersion=\"1.0\"/>\r\n");
    }
};

// The results of both calls are not looked at, so the outcome of the build alone decides what
// build_sample_medium returns.
void remove_tree(const std::string& dir) {
    DELSTRUCT(dir);
    E_REMDIR(dir);
}

}  // namespace

bool build_sample_medium(std::string_view out, std::string* error, bool old_version) {
    // fail writes only into an empty string, so the message must be cleared to record this run's
    // first error.
    if (error) error->clear();
    std::string outdir = strip_backslash(out);
    // The package tree is built in a fresh directory beside the medium and removed afterwards.
    std::string work = fs().temp_name_beside(outdir);
    // The scratch tree is named after the work tree with "S" appended, so it also lies beside the
    // output.
    std::string scratch = work + "S";
    // The values follow Builder's field order: out, work, scratch, error, old_version.
    Builder b{outdir, add_backslash(work), add_backslash(scratch), error, old_version};
    // build runs only once both scratch directories exist.
    bool ok = b.mkdirs(work) && b.mkdirs(scratch) && b.build();
    // Both trees are removed on success and on failure alike.
    remove_tree(work);
    remove_tree(scratch);
    return ok;
}

}  // namespace qaro
