#include "host/host.h"

#include <cstdlib>
#include <stdexcept>

#include "screen/console.h"   // the console interface the host's terminal implements

namespace qaro {

namespace {
std::unique_ptr<Host> g_host;
}  // namespace

Host& host() {
    if (!g_host) throw std::logic_error("no host installed: the program's main installs it first");
    return *g_host;
}

std::unique_ptr<Console> HostWrapper::make_terminal_console() { return target_.make_terminal_console(); }

void HostWrapper::exit_process(int code) {
    target_.exit_process(code);
    std::abort();   // not reached: the target ends the process or throws
}

std::unique_ptr<Host> set_host(std::unique_ptr<Host> h) {
    std::swap(g_host, h);
    return h;
}

}  // namespace qaro
