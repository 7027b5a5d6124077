// qarotool pack / list / verify: build and inspect package files.
#include <cstdio>

#include "command.h"
#include "dos/file_system.h"
#include "report.h"
#include "text_form.h"
#include "tools/package_format.h"

namespace qaro::tool {
namespace {

// Usage lines passed to usage_error by the three commands.
constexpr const char* kPackForm = "pack SRC_DIR OUT_FILE";
constexpr const char* kListForm = "list PKG [--cp CP]";
constexpr const char* kVerifyForm = "verify PKG";

// True only for exactly `count` arguments, none of them empty and none beginning with '-'. These
// commands take no options.
bool plain_args(const std::vector<std::string>& args, std::size_t count) {
    if (args.size() != count) return false;
    for (auto& a : args)
        if (a.empty() || a[0] == '-') return false;
    return true;
}

// Collects every file under the source directory and then writes the package. Either step ends the
// command with its reason, and the count printed is the number of items collected.
int pack(const std::vector<std::string>& args) {
    if (!plain_args(args, 2)) return usage_error(kPackForm);
    std::string why;
    if (!existing_dir(args[0], why)) return failure("pack", args[0], why);
    std::vector<package::PackItem> items;
    if (!package::collect_tree(args[0], items, &why)) return failure("pack", args[0], why);
    if (!package::write_package(args[1], items, &why)) return failure("pack", args[1], why);
    std::printf("%zu members packed into %s\n", items.size(), args[1].c_str());
    return kExitOk;
}

// The members as the member table gives them; a package whose data the table does not match
// (cut short, changed) is listed all the same and reported as damaged.
int list(const std::vector<std::string>& given) {
    // A copy, because take_text_form is given the vector to work on before the remaining argument
    // count is checked.
    std::vector<std::string> args = given;
    TextForm form;
    std::string why;
    if (!take_text_form(args, form, why)) return usage_error(kListForm, why);
    if (!plain_args(args, 1)) return usage_error(kListForm);
    const std::string& file = args[0];
    if (!readable_file(file, why)) return failure("list", file, why);
    package::Listing l;
    // A member table that cannot be read at all ends the command before anything is listed.
    if (!package::read_listing(file, l, &why)) return failure("list", file, "damaged: " + why);
    for (auto& m : l.members)
        std::printf("%s %s %s %s %u\n", path_text(m.path, form).c_str(), m.attrib.empty() ? "-" : m.attrib.c_str(),
                    m.date.c_str(), m.time.c_str(), m.length);
    // The data is verified only after the members are printed, so a damaged package is still
    // listed, and only then reported with exit code 1.
    if (!package::verify(file, &why)) return failure("list", file, "damaged: " + why);
    return kExitOk;
}

int verify(const std::vector<std::string>& args) {
    if (!plain_args(args, 1)) return usage_error(kVerifyForm);
    std::string why;
    if (!readable_file(args[0], why)) return failure("verify", args[0], why);
    // The reason verify gives is passed on after "damaged: ".
    if (!package::verify(args[0], &why)) return failure("verify", args[0], "damaged: " + why);
    std::printf("%s: intact\n", args[0].c_str());
    return kExitOk;
}

}  // namespace

// Registers the three commands with their usage lines and their runners.
QAROTOOL_COMMAND("pack", "pack SRC_DIR OUT_FILE  build a package from every file under SRC_DIR", pack);
QAROTOOL_COMMAND("list", "list PKG [--cp CP]  members: path, attributes, date, time, length", list);
QAROTOOL_COMMAND("verify", "verify PKG  exit 0 intact, 1 damaged or unreadable (with the reason)", verify);

}  // namespace qaro::tool
