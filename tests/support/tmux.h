// A program in a real terminal for the tests: a detached tmux session on a server of its own
// (so that parallel tests and the user's own tmux never meet), keys sent with send-keys, the
// screen read back with capture-pane. The session and its server go with the object.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

namespace qaro::test {

class TmuxSession {
public:
    TmuxSession() {
        static std::mt19937_64 random{std::random_device{}()};
        socket_ = "qaro-test-" + std::to_string(random());
    }
    ~TmuxSession() { std::system((tmux() + " kill-server >/dev/null 2>&1").c_str()); }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    static bool available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

    // Starts `command` (a shell command line) in a terminal of cols x rows.
    bool start(const std::string& command, int cols = 80, int rows = 25) {
        std::string c = tmux() + " new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
                        " -s t " + quoted(command);
        return std::system(c.c_str()) == 0;
    }
    // Key names as send-keys takes them ("Up Enter", "F2", "Escape", "C-w").
    void keys(const std::string& names) { std::system((tmux() + " send-keys -t t " + names).c_str()); }
    void resize(int cols, int rows) {
        std::system((tmux() + " resize-window -t t -x " + std::to_string(cols) + " -y " + std::to_string(rows)).c_str());
    }
    std::string pane() { return output(tmux() + " capture-pane -p -t t"); }
    // "1\n" while the program holds the terminal's alternate (full-screen) screen, "0\n" after.
    std::string alternate_screen() { return output(tmux() + " display-message -p -t t '#{alternate_on}'"); }
    // The pane once it shows `text`, or the last pane after `seconds`.
    std::string wait_for(const std::string& text, double seconds = 10) {
        std::string p;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            p = pane();
            if (p.find(text) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return p;
    }

private:
    std::string tmux() const { return "LC_ALL=C.UTF-8 tmux -u -f /dev/null -L " + socket_; }
    static std::string quoted(const std::string& s) {
        std::string r = "'";
        for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return r + "'";
    }
    static std::string output(const std::string& command) {
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        if (!p) return out;
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        pclose(p);
        return out;
    }
    std::string socket_;
};

}  // namespace qaro::test
