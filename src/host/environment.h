// The variables the run takes from its host's environment. They are read once, when main makes
// the host (host.h), and held by it; below main they are read only here, never from the process,
// so that a test sets them for one call without touching the process.
//
//   QARO_DRIVES     drive letters on a POSIX host ("C=/srv/qaro/c;D=/media/cdrom")
//   QARO_TODAY      the date the run takes as today (YYYYMMDD)
//   QARO_LOCK_WAIT  seconds the migration waits for a table held elsewhere
//   QARO_LOG        the run log's file
//   QARO_KEYS       a key script: the run reads its keys from it instead of a terminal
//   QARO_SCREEN     where a scripted run writes its last screen
//   TERM            the terminal type, named when the terminal cannot be used
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qaro {

class Host;

class Environment {
public:
    // The variables above as the process has them now.
    static Environment read(const Host& host);

    std::optional<std::string> get(std::string_view name) const;
    void set(std::string_view name, std::string value) { vars_[std::string(name)] = std::move(value); }
    void unset(std::string_view name);

private:
    std::map<std::string, std::string, std::less<>> vars_;
};

// The installed host's variables (host().variables()).
Environment& environment();

}  // namespace qaro
