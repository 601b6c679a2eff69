/* Looks, as another program on the same desktop, at the window that the
 * player shows while it runs under vexla-host, and closes it:
 *
 *   host_probe KIND SECONDS
 *
 * KIND "window" is the player's window (titled "VexlaPlay"), "box" a
 * message box of the player (a dialog titled "VexlaPlay").  Within SECONDS
 * the probe finds the host's window (titled "Vexlar for Windows") and that
 * window of another process, prints one line
 *
 *   KIND of another process, owner: the host window
 *
 * ("owner: none" or "owner: another window" when it is not the host's), and
 * closes it as a person would: the player's window with its close request
 * (WM_CLOSE), the box with its OK button.  Exit code 0 when both windows
 * were found, 1 when not. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *g_kind;
static HWND g_found;

static BOOL CALLBACK Look(HWND hwnd, LPARAM unused) {
  char title[64] = "", cls[64] = "";
  DWORD process = 0;
  (void)unused;
  GetWindowTextA(hwnd, title, sizeof title);
  GetClassNameA(hwnd, cls, sizeof cls);
  GetWindowThreadProcessId(hwnd, &process);
  if (strcmp(title, "VexlaPlay") != 0 || process == GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
  /* A message box is of the system's dialog class. */
  if ((strcmp(cls, "#32770") == 0) != (strcmp(g_kind, "box") == 0)) return TRUE;
  g_found = hwnd;
  return FALSE;
}

int main(int argc, char **argv) {
  HWND host = NULL, owner;
  DWORD hostProcess = 0, process = 0;
  int tries;
  if (argc != 3 || (strcmp(argv[1], "window") != 0 && strcmp(argv[1], "box") != 0)) {
    fprintf(stderr, "usage: host_probe window|box SECONDS\n");
    return 2;
  }
  g_kind = argv[1];
  for (tries = atoi(argv[2]) * 10; tries > 0 && !g_found; --tries) {
    if (!host) host = FindWindowA(NULL, "Vexlar for Windows");
    if (host) EnumWindows(Look, 0);
    if (!g_found) Sleep(100);
  }
  if (!host || !g_found) {
    fprintf(stderr, "host_probe: %s\n", !host ? "no host window" : "no such window of the player");
    return 1;
  }
  GetWindowThreadProcessId(host, &hostProcess);
  GetWindowThreadProcessId(g_found, &process);
  owner = GetWindow(g_found, GW_OWNER);
  printf("%s of %s, owner: %s\n", g_kind, process != hostProcess ? "another process" : "the host's process",
         owner == host ? "the host window" : owner ? "another window" : "none");
  fflush(stdout);
  if (strcmp(g_kind, "box") == 0)
    PostMessageA(g_found, WM_COMMAND, IDOK, 0);
  else
    PostMessageA(g_found, WM_CLOSE, 0, 0);
  return 0;
}
