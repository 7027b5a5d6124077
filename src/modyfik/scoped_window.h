// A window of the screen kit (working message, progress bar) closed when the scope ends, so that
// every exit of a step closes what the step opened.
#pragma once

#include "platform/screen/kit.h"

namespace qaro {

class ScopedKitWindow {
public:
    explicit ScopedKitWindow(WindowHandle h) : h_(h) {}
    ~ScopedKitWindow() { ZWIN(h_); }
    ScopedKitWindow(const ScopedKitWindow&) = delete;
    ScopedKitWindow& operator=(const ScopedKitWindow&) = delete;

private:
    WindowHandle h_;
};

}  // namespace qaro
