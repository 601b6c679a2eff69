/* screen_size.exe [STOPFILE]: prints the screen's size as the system's
   current settings give it, "WIDTH HEIGHT".  With STOPFILE it first waits
   (up to five minutes) until that file exists, and so keeps the Wine desktop
   it runs in open meanwhile (a Wine desktop closes with its last program). */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc > 1)
    for (int i = 0; i < 3000 && GetFileAttributesA(argv[1]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  DEVMODEA m;
  ZeroMemory(&m, sizeof m);
  m.dmSize = sizeof m;
  if (!EnumDisplaySettingsA(NULL, ENUM_CURRENT_SETTINGS, &m)) {
    fprintf(stderr, "screen_size: EnumDisplaySettings failed (%lu)\n", GetLastError());
    return 1;
  }
  printf("%lu %lu\n", m.dmPelsWidth, m.dmPelsHeight);
  return 0;
}
