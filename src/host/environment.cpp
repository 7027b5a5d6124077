/*
 * Copies a fixed set of the host's process variables into an Environment, where they are looked up
 * by name afterwards; the run's own copy is held by the host.
 */
#include "host/environment.h"

#include "host/host.h"

namespace qaro {

namespace {
constexpr const char* kNames[] = {"QARO_DRIVES", "QARO_TODAY", "QARO_LOCK_WAIT", "QARO_LOG",
                                  "QARO_KEYS",   "QARO_SCREEN", "TERM"};
}  // namespace

Environment Environment::read(const Host& host) {
    Environment e;
    // Only these names are read. One the host does not have is left unset, so get returns nullopt
    // for it.
    for (const char* name : kNames)
        if (auto v = host.process_variable(name)) e.set(name, std::move(*v));
    return e;
}

std::optional<std::string> Environment::get(std::string_view name) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

void Environment::unset(std::string_view name) {
    auto it = vars_.find(name);
    if (it != vars_.end()) vars_.erase(it);
}

Environment& environment() { return host().variables(); }

}  // namespace qaro
