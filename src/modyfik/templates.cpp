#include "modyfik/templates.h"

#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/staged_table.h"
#include "dos/file_system.h"
#include "library/lib_files.h"

namespace qaro {

namespace {

constexpr const char* kDocuments = "kadry\\";
constexpr const char* kRmuaQuestion = "Czy zasta`pic` aktualny nagl`o`wek archiwum RMUA szablonem ogo`lnym ?";

// Copies MODYFIK\`source` over kadry\`target`; a missing source changes nothing.
void copy_document(MigrationState& st, const std::string& source, const std::string& target) {
    const std::string from = std::string(kWorkDir) + source;
    const std::string to = std::string(kDocuments) + target;
    if (!present(from)) return;
    if (install_file_copy(st, from, to).ok()) st.record(to, TableAction::Copied, "MODYFIK");
}

}  // namespace

void copy_template_documents(MigrationState& st) {
    // Without the personnel module's directory there is no document to complete.
    if (!fs().is_dir(kDocuments)) return;
    if (!present(std::string(kDocuments) + "nagarch.dok")) {
        copy_document(st, "nagarch.dok", "nagarch.dok");
    } else if (present(FMEMORXPF("rmua.mem")) && present(std::string(kWorkDir) + "nagarch1.dok")) {
        // The company keeps RMUA settings, so its archive header may be its own: the user decides.
        if (st.confirm(kRmuaQuestion, false).value_or(false)) copy_document(st, "nagarch1.dok", "nagarch.dok");
    }
    for (const char* doc : {"1umdziel.dok", "1umzlobc.dok", "1umzlpr.dok"})
        if (!present(std::string(kDocuments) + doc)) copy_document(st, doc, doc);
}

}  // namespace qaro
