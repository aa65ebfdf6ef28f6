// The pellomar executable as a person starts it: whatever is on its command
// line, it shows the home page maximised under its caption, and closing the
// window ends it with status 0.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/client_fixture.h"

// Xlib's macros clash with names in gtest, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

namespace pellomar::testing {
namespace {

// Holds one connection to the display named by DISPLAY and closes it on destruction. get() is null
// when no display could be opened, and the test checks that before using any other member.
class XConnection {
 public:
  XConnection() : display_(XOpenDisplay(nullptr)) {}
  ~XConnection() {
    if (display_) XCloseDisplay(display_);
  }
  Display* get() const { return display_; }

  // Reads a format-32 property of up to 1024 items. Xlib hands such items back as longs, hence the
  // unsigned long view. A failed call, a missing property or another format gives an empty vector.
  std::vector<unsigned long> Property(Window window, const char* name, Atom type) const {
    Atom actual_type;
    int format;
    unsigned long count = 0, remaining;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False,
                           type, &actual_type, &format, &count, &remaining, &data) == Success &&
        data && format == 32) {
      auto* longs = reinterpret_cast<unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
  }

  // Does the same read for format-8 text. Embedded NULs are kept, since count gives the length.
  std::string Text(Window window, const char* name, const char* type) const {
    Atom actual_type;
    int format;
    unsigned long count = 0, remaining;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False,
                           XInternAtom(display_, type, False), &actual_type, &format, &count,
                           &remaining, &data) == Success &&
        data && format == 8) {
      text.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    return text;
  }

  std::optional<Window> WindowOfProcess(pid_t pid) const {
    const Window root = DefaultRootWindow(display_);
    // This needs an EWMH window manager. It lists the windows it manages in _NET_CLIENT_LIST on
    // the root, and each window names its process in _NET_WM_PID.
    for (unsigned long window : Property(root, "_NET_CLIENT_LIST", XA_WINDOW)) {
      const auto pids = Property(window, "_NET_WM_PID", XA_CARDINAL);
      if (!pids.empty() && static_cast<pid_t>(pids[0]) == pid) return window;
    }
    return std::nullopt;
  }

  bool HasState(Window window, const char* state) const {
    const Atom wanted = XInternAtom(display_, state, False);
    for (unsigned long atom : Property(window, "_NET_WM_STATE", XA_ATOM)) {
      if (atom == wanted) return true;
    }
    return false;
  }

  // What the close button of the window manager's frame asks for.
  void AskToClose(Window window) const {
    // Zeroed first, so data.l[2] and the fields after it are 0.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager or a person
    // Sent to the root with the substructure masks, so that the window manager gets the request,
    // not the window, and closes the window as its frame button would.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

 private:
  Display* display_;
};

TEST(ProgramTest, IgnoresItsCommandLineAndEndsWithStatusZeroWhenClosed) {
  FixtureService service("127.0.0.1", PELLOMAR_E2E_PROGRAM_PORT);
  ASSERT_TRUE(service.listening()) << "port " << PELLOMAR_E2E_PROGRAM_PORT << " is taken";
  AddServicePages(service);
  XConnection x;
  ASSERT_NE(x.get(), nullptr);

  // Options GTK or X would act on, a page address and a class name: none
  // of them may change anything.
  const char* argv[] = {PELLOMAR_PROGRAM_AT_TEST_HOST,
                        "--help",
                        "--display=:999",
                        "--class=Other",
                        "--name=other",
                        "http://127.0.0.2/member/index.asp",
                        nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  // GLib does not reap the child, so the waitpid below can still collect its exit status.
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                            nullptr, nullptr, &pid, &error))
      << error->message;

  std::optional<Window> window;
  // Shown means three things: the window is listed, the home page's innermost frame has been
  // requested, and the window manager reports the window maximised both ways. The wait is bounded
  // at 30000.
  const bool shown = SpinUntil(
      [&] {
        if (!window) window = x.WindowOfProcess(pid);
        return window && service.RequestCount("/member/main/inner.asp") > 0 &&
               x.HasState(*window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
               x.HasState(*window, "_NET_WM_STATE_MAXIMIZED_HORZ");
      },
      30000);
  // Kills the child before failing, so it does not outlive the test.
  if (!shown) kill(pid, SIGKILL);
  ASSERT_TRUE(shown) << "requests: " << ::testing::PrintToString(service.requests());
  // The home page is requested exactly once, not reloaded.
  EXPECT_EQ(service.RequestCount("/member/index.asp"), 1);
  EXPECT_EQ(x.Text(*window, "_NET_WM_NAME", "UTF8_STRING"), "PellomarV1.0");
  EXPECT_EQ(x.Text(*window, "WM_CLASS", "STRING"),
            std::string("com.pellomar.Pellomar\0com.pellomar.Pellomar\0", 44));

  x.AskToClose(*window);
  int status = -1;
  // WNOHANG lets SpinUntil keep polling. waitpid returns pid once the child has ended, and it
  // fills status then.
  const bool ended = SpinUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15000);
  if (!ended) kill(pid, SIGKILL);
  ASSERT_TRUE(ended) << "the program did not end when its window was closed";
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  g_spawn_close_pid(pid);
}

// A copy of the program in a folder of its own has no bridge module beside
// it: it must say so, since without the module no page is ever printed.
TEST(ProgramTest, WithoutItsBridgeModuleSaysReceiptsWillNotPrint) {
  namespace fs = std::filesystem;
  FixtureService service("127.0.0.1", PELLOMAR_E2E_PROGRAM_PORT);
  ASSERT_TRUE(service.listening()) << "port " << PELLOMAR_E2E_PROGRAM_PORT << " is taken";
  AddServicePages(service);
  char folder_template[] = "/tmp/pellomar-lone-XXXXXX";
  // mkdtemp fills in the X's in place, so folder_template then holds the folder's path.
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const fs::path folder = folder_template;
  const fs::path program = folder / "pellomar";
  // Only the executable is copied, so no bridge module lies beside it.
  fs::copy_file(PELLOMAR_PROGRAM_AT_TEST_HOST, program);
  const fs::path log = folder / "stderr.txt";
  // exec makes the shell become the program, so pid, SIGTERM and waitpid all reach the program
  // itself. stderr goes to the log file.
  const std::string command = "exec '" + program.string() + "' 2>'" + log.string() + "'";
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                            nullptr, nullptr, &pid, &error))
      << error->message;

  // Reads the whole log again on each call. Before the file exists it gives an empty string.
  const auto logged = [&] {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  constexpr std::string_view kSaid = "libpellomar-bridge.so not found";
  const auto said = [&] { return logged().find(kSaid) != std::string::npos; };
  // It still opens its home page: the pages work, only printing is lost.
  const bool went_on =
      SpinUntil([&] { return said() && service.RequestCount("/member/index.asp") > 0; }, 30000);
  // The program is not expected to end by itself, so it is stopped and reaped before its folder is
  // removed.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  g_spawn_close_pid(pid);
  // Read before remove_all deletes the log.
  const std::string text = logged();
  fs::remove_all(folder);
  EXPECT_TRUE(went_on) << "requests: " << ::testing::PrintToString(service.requests())
                       << "\nstderr: " << text;
  // find equals rfind when the text appears at most once. An absent text also passes this check;
  // went_on covers that case.
  EXPECT_EQ(text.find(kSaid), text.rfind(kSaid)) << "said more than once: " << text;
}

}  // namespace
}  // namespace pellomar::testing
