#include "support/x_server.h"

#include "support/eventually.h"
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sstream>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool installed(const char *program) { return access(program, X_OK) == 0; }

// Starts a program of the session with its output dropped; it ends when the test does. `display`
// (when not empty) is its DISPLAY, and `fd3` (when not -1) becomes its descriptor 3.
pid_t startQuietly(std::vector<const char *> argv, const std::string &display, int fd3 = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM); // a test that dies leaves nothing behind
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (fd3 >= 0) dup2(fd3, 3);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    argv.push_back(nullptr);
    execv(argv[0], const_cast<char *const *>(argv.data()));
    _exit(127);
}

void stop(pid_t &pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

bool XServer::start(unsigned width, unsigned height, bool windowManager, bool white) {
    if (!installed("/usr/bin/Xvfb") ||
        (windowManager && (!installed("/usr/bin/openbox") || !installed("/usr/bin/xev"))))
        return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = startQuietly(
        {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", white ? "-wr" : "-br"},
        "", fds[1]);
    close(fds[1]);
    FILE *in = fdopen(fds[0], "r");
    int number = -1;
    bool ok = in && fscanf(in, "%d", &number) == 1;
    if (in) fclose(in);
    if (!ok) {
        stop(server_);
        return false;
    }
    std::string name = ":";
    name += std::to_string(number);
    display_ = std::move(name);
    width_ = width;
    height_ = height;
    if (!windowManager) return true;

    manager_ = startQuietly({"/usr/bin/openbox"}, display_);
    if (managerAnswers()) return true;
    stop(manager_);
    stop(server_);
    return false;
}

// openbox names itself before its start-up is over, and a window mapped in that time may stay
// unmanaged and unmapped for good. The manager is in place once a probe window (xev's) is
// framed: wmctrl lists it.
bool XServer::managerAnswers() const {
    auto lists = [&] { return run({"wmctrl", "-l"}).find("vellum-probe") != std::string::npos; };
    if (!eventually([&] { return !run({"wmctrl", "-m"}).empty(); })) return false;
    // A lost probe is tried again; each try waits longer, for a server under load.
    for (int attempt = 1; attempt <= 8; ++attempt) {
        pid_t probe = startQuietly({"/usr/bin/xev", "-name", "vellum-probe"}, display_);
        bool framed = probe > 0 && eventually(lists, 1000 * attempt);
        stop(probe);
        if (framed) return eventually([&] { return !lists(); });
    }
    return false;
}

XServer::~XServer() {
    stop(manager_);
    stop(server_);
}

std::string XServer::run(const std::vector<std::string> &argv) const {
    ProcessResult result = runProcess(argv, {"DISPLAY=" + display_});
    return result.exitCode == 0 ? result.out : "";
}

// SDL may make and drop short-lived windows of the process while it starts: the window is the
// one that shows.
unsigned long XServer::windowOf(pid_t pid, int timeoutMs) const {
    unsigned long shown = 0;
    eventually(
        [&] {
            std::istringstream found(run({"xdotool", "search", "--pid", std::to_string(pid)}));
            for (unsigned long window; found >> window;)
                if (run({"xwininfo", "-id", std::to_string(window)}).find("IsViewable") != std::string::npos) {
                    shown = window;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return shown;
}

// xwininfo, as xdotool's own geometry adds the frame's offset to the window's position.
// Window 0 is no window: xwininfo and xprop given it wait for a click that picks one, for good.
XServer::Geometry XServer::geometry(unsigned long window) const {
    if (!window) return Geometry{-1, -1, -1, -1};
    std::string info = run({"xwininfo", "-id", std::to_string(window)});
    auto field = [&](const char *name) {
        size_t at = info.find(name);
        return at == std::string::npos ? -1 : atoi(info.c_str() + at + strlen(name));
    };
    return Geometry{field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
                    field("Height:")};
}

// The UTF-8 title a window manager shows (_NET_WM_NAME), not WM_NAME, whose bytes a window
// manager reads in the encoding its type names. xprop prints it quoted, \" and \\ escaped.
std::string XServer::title(unsigned long window) const {
    if (!window) return "";
    const std::string line = run(
        {"env", "LC_ALL=C.UTF-8", "xprop", "-id", std::to_string(window), "-notype", "_NET_WM_NAME"});
    const size_t open = line.find(" = \""), close = line.rfind('"');
    if (open == std::string::npos || close < open + 4) return "";
    std::string name;
    for (size_t i = open + 4; i < close; ++i) name += line[i] == '\\' && i + 1 < close ? line[++i] : line[i];
    return name;
}

bool XServer::tool(const std::string &program, const std::string &words, unsigned long window) const {
    if (!window && words.find("%w") != std::string::npos) {
        fprintf(stderr, "%s %s: no window\n", program.c_str(), words.c_str());
        return false;
    }
    std::vector<std::string> argv = {program};
    std::istringstream split(words);
    for (std::string word; split >> word;) argv.push_back(word == "%w" ? std::to_string(window) : word);
    ProcessResult result = runProcess(argv, {"DISPLAY=" + display_});
    // What the tool said goes with the test's failure.
    if (result.exitCode != 0)
        fprintf(stderr, "%s %s: exit %d\n%s", program.c_str(), words.c_str(), result.exitCode, result.err.c_str());
    return result.exitCode == 0;
}

std::string XServer::grab(const Geometry &area) const {
    return run({"ffmpeg", "-loglevel", "quiet", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                std::to_string(area.width) + "x" + std::to_string(area.height), "-i",
                display_ + "+" + std::to_string(area.x) + "," + std::to_string(area.y), "-frames:v", "1", "-f",
                "image2pipe", "-vcodec", "ppm", "-"});
}
