#include "console/TerminalScreen.h"

#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <cwchar>
#include <stdexcept>

#include "text/TextUtil.h"

namespace vintrel::console {

using text::DecodeUtf8;
namespace {

// The longest prefix of a UTF-8 text that fits into width columns, as wide
// characters; characters that cannot be shown become "?".
std::wstring FitToWidth(std::string_view utf8, int width) {
  std::wstring out;
  int used = 0;
  for (char32_t codePoint : DecodeUtf8(utf8)) {
    auto character = static_cast<wchar_t>(codePoint);
    int columns = ::wcwidth(character);
    if (columns < 0) {
      character = L'?';
      columns = 1;
    }
    if (used + columns > width) break;
    out.push_back(character);
    used += columns;
  }
  return out;
}

void DrawText(int row, std::string_view text, attr_t attributes, int width) {
  std::wstring line = FitToWidth(text, width);
  attron(attributes);
  mvaddnwstr(row, 0, line.c_str(), static_cast<int>(line.size()));
  // A highlighted line spans the whole width, like a title bar.
  if (attributes != A_NORMAL) {
    for (int column = ::wcswidth(line.c_str(), line.size()); column < width; ++column) addch(' ');
  }
  attroff(attributes);
}

// A figure with one decimal, as people read it at a glance.
std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string StatusText(const TWindowView& view) {
  return "Active sessions: " + std::to_string(view.ActiveSessions) +
         "    Bytes sent: " + std::to_string(view.BytesSent);
}

std::string TrafficText(const TTrafficView& traffic) {
  return "Requests/s: " + OneDecimal(traffic.RequestsPerSecond) + "    p99: " + OneDecimal(traffic.P99Milliseconds) +
         " ms    Errors: " + std::to_string(traffic.ServerErrors);
}

}  // namespace

bool TerminalScreenAvailable() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
         std::strcmp(term, "dumb") != 0;
}

void PrepareTerminalLocale() {
  const char* chosen = std::setlocale(LC_CTYPE, "");
  if (chosen == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

struct TTerminalScreen::TImpl {
  SCREEN* screen = nullptr;
};

TTerminalScreen::TTerminalScreen() : impl_(std::make_unique<TImpl>()) {
  // newterm rather than initscr: initscr ends the process when the
  // terminal is unusable, newterm reports it.
  impl_->screen = newterm(nullptr, stdout, stdin);
  if (impl_->screen == nullptr) throw std::runtime_error("the terminal cannot be used for the server window");
  set_term(impl_->screen);
  raw();
  noecho();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
}

TTerminalScreen::~TTerminalScreen() {
  endwin();
  delscreen(impl_->screen);
}

int TTerminalScreen::ReadKey(int timeoutMs) {
  timeout(timeoutMs);
  int key = getch();
  if (key == ERR) return kNoKey;
  if (key == KEY_F(10)) return kKeyF10;
  if (key == KEY_RESIZE) return kKeyResize;
  if (key >= 0 && key < 0x80) return key;
  return kNoKey;  // other function keys and bytes of non-ASCII characters
}

bool TTerminalScreen::FollowTerminalSize() {
  // Checked directly as well: SIGWINCH may arrive on a thread where
  // ncurses' handler cannot turn it into KEY_RESIZE.
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  if (size.ws_row == LINES && size.ws_col == COLS) return false;
  resize_term(size.ws_row, size.ws_col);
  return true;
}

void TTerminalScreen::Draw(const TWindowView& view) {
  erase();
  const int rows = LINES;
  const int width = COLS;
  if (view.Minimised) {
    DrawText(0, " " + view.Title + " | " + StatusText(view) + " | m restore  q quit", A_REVERSE, width);
    refresh();
    return;
  }
  DrawText(0, " " + view.Title, A_REVERSE | A_BOLD, width);
  if (rows > 1) DrawText(1, " Start address: " + view.StartAddress, A_NORMAL, width);
  if (rows > 2) DrawText(2, " " + StatusText(view), A_NORMAL, width);
  // The traffic has a row of its own, so that a narrow terminal cuts neither line.
  const int lineRow = view.Traffic ? 4 : 3;
  if (view.Traffic && rows > 3) DrawText(3, " " + TrafficText(*view.Traffic), A_NORMAL, width);
  if (rows > lineRow) mvhline(lineRow, 0, ACS_HLINE, width);
  const int firstLogRow = lineRow + 1;
  const int lastLogRow = rows - 2;  // the bottom row holds the keys
  if (lastLogRow >= firstLogRow) {
    const int room = lastLogRow - firstLogRow + 1;
    const int count = std::min<int>(room, static_cast<int>(view.LogLines.size()));
    const std::size_t first = view.LogLines.size() - static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i) DrawText(firstLogRow + i, " " + view.LogLines[first + i], A_NORMAL, width);
  }
  if (rows > 4) DrawText(rows - 1, " b open in browser  c copy address  m minimise  q quit", A_REVERSE, width);
  refresh();
}

}  // namespace vintrel::console
