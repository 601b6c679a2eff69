/* Plays a movie's sound through the exported functions of a module loaded
 * by name, as a Windows program that drives the player does:
 *
 *   exports_sound MODULE DRIVER MOVIE VOLUME PAN TRACKFILE [OPTION...]
 *
 * MODULE ("vexlaplw.exe" or "vexla.dll") is loaded with LoadLibrary and all
 * of its exported names are taken with GetProcAddress.  DRIVER is "waveout"
 * (VexlaSoundUseWin) or "dsound" (VexlaSoundUseDirectSound with no object
 * of the program's own).  The movie's track 0 is opened with pan and volume
 * control (without them with the option "nocontrol"; the DirectSound
 * driver then refuses them), VexlaVolumePan sets VOLUME and PAN before the
 * first frame, and
 * every frame is played at its pace (VexlaDoFrame, VexlaWait, VexlaNextFrame)
 * while the program keeps the sound topped up (VexlaSoundCheck, and with
 * DirectSound TimerFunc, as a program with a timer of its own may call it).
 * Each frame's sound as VexlaGetTrackData gives it goes to TRACKFILE.  With
 * the options "off=N" and "on=M", the sound is switched off before frame N
 * and on again before frame M (VexlaSoundOnOff).
 *
 * What the exports answer is checked here (a message and exit code 1 when
 * one is wrong); what the device played is recorded outside the program,
 * and the test compares it with the track (tests/windows/exports_sound.sh).
 * Printed: the driver calls' results, and the byte offsets in the track at
 * which the sound went off and came back on. */
#include "vexla.h"
#include "exports.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

/* The functions used, through their own types. */
static struct {
  VexlaMovie *(*Open)(const void *, uint32_t, uint32_t);
  void (*Close)(VexlaMovie *);
  uint32_t (*DoFrame)(VexlaMovie *);
  void (*NextFrame)(VexlaMovie *);
  uint32_t (*Wait)(VexlaMovie *);
  uint32_t (*SoundCheck)(void);
  uint32_t (*SoundOnOff)(VexlaMovie *, uint32_t);
  uint32_t (*VolumePan)(VexlaMovie *, uint32_t, uint32_t, uint32_t);
  uint32_t (*SoundInTrack)(VexlaMovie *, uint32_t);
  uint32_t (*GetTrackData)(VexlaMovie *, void *, uint32_t);
  uint8_t (*SoundUseWin)(void);
  uint8_t (*SoundUseDirectSound)(void *);
  uint32_t (*SetDirectSoundHWND)(void *);
  void (*TimerFunc)(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t);
  void (*donemarker)(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t);
} V;

#define kNoObject 0x887800AAu    /* DSERR_UNINITIALIZED */
#define kNoControl 0x8878001Eu   /* DSERR_CONTROLUNAVAIL */
#define kNotAWindow 0x80070057u  /* DSERR_INVALIDPARAM */

static int g_failed = 0;

static void Expect(int ok, const char *what, unsigned long got) {
  if (ok) return;
  fprintf(stderr, "exports_sound: %s (got %lu, 0x%lx)\n", what, got, got);
  g_failed = 1;
}

static FARPROC Find(HMODULE module, const char *name) {
  FARPROC f = GetProcAddress(module, name);
  if (!f) {
    fprintf(stderr, "exports_sound: the module exports no %s\n", name);
    exit(1);
  }
  return f;
}

/* A window of the program's own for SetDirectSoundHWND; the desktop's when
 * none can be made. */
static HWND OwnWindow(void) {
  WNDCLASSA c;
  memset(&c, 0, sizeof c);
  c.lpfnWndProc = DefWindowProcA;
  c.hInstance = GetModuleHandleA(NULL);
  c.lpszClassName = "exports_sound";
  RegisterClassA(&c);
  HWND w = CreateWindowExA(0, "exports_sound", "exports_sound", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, NULL, NULL,
                           c.hInstance, NULL);
  return w ? w : GetDesktopWindow();
}

/* Lets the library move sound to the device while the program waits. */
static void KeepSound(int dsound) {
  V.SoundCheck();
  if (dsound) V.TimerFunc(0, 0, 0, 0, 0);
  Sleep(1);
}

/* Takes an export into its field, converted to the field's own type. */
#define TAKE(field, name) (V.field = (__typeof__(V.field))(void (*)(void))Find(module, name))

int main(int argc, char **argv) {
  if (argc < 7) {
    fprintf(stderr, "usage: exports_sound MODULE waveout|dsound MOVIE VOLUME PAN TRACKFILE [nocontrol] [off=N on=M]\n");
    return 2;
  }
  const int dsound = strcmp(argv[2], "dsound") == 0;
  const uint32_t volume = (uint32_t)strtoul(argv[4], NULL, 0), pan = (uint32_t)strtoul(argv[5], NULL, 0);
  long off = -1, on = -1;
  uint32_t control = OpenPanControl | OpenVolumeControl;
  for (int i = 7; i < argc; ++i) {
    if (strcmp(argv[i], "nocontrol") == 0) control = 0;
    else if (strncmp(argv[i], "off=", 4) == 0) off = atol(argv[i] + 4);
    else if (strncmp(argv[i], "on=", 3) == 0) on = atol(argv[i] + 3);
    else {
      fprintf(stderr, "exports_sound: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  HMODULE module = LoadLibraryA(argv[1]);
  if (!module) {
    fprintf(stderr, "exports_sound: cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  for (size_t i = 0; i < EXPORT_COUNT; ++i) Find(module, kExports[i]);
  TAKE(Open, "VexlaOpen");
  TAKE(Close, "VexlaClose");
  TAKE(DoFrame, "VexlaDoFrame");
  TAKE(NextFrame, "VexlaNextFrame");
  TAKE(Wait, "VexlaWait");
  TAKE(SoundCheck, "VexlaSoundCheck");
  TAKE(SoundOnOff, "VexlaSoundOnOff");
  TAKE(VolumePan, "VexlaVolumePan");
  TAKE(SoundInTrack, "VexlaSoundInTrack");
  TAKE(GetTrackData, "VexlaGetTrackData");
  TAKE(SoundUseWin, "VexlaSoundUseWin");
  TAKE(SoundUseDirectSound, "VexlaSoundUseDirectSound");
  TAKE(SetDirectSoundHWND, "SetDirectSoundHWND");
  TAKE(TimerFunc, "TimerFunc");
  TAKE(donemarker, "donemarker");

  /* The driver: the first installation wins, a second is refused. */
  if (dsound) {
    const uint32_t none = V.SetDirectSoundHWND(GetDesktopWindow());
    Expect(none == kNoObject, "SetDirectSoundHWND before any object", none);
    Expect(V.SoundUseDirectSound(NULL) == 1, "VexlaSoundUseDirectSound", 0);
    Expect(V.SoundUseWin() == 0, "VexlaSoundUseWin after DirectSound", 1);
  } else {
    Expect(V.SoundUseWin() == 1, "VexlaSoundUseWin", 0);
    Expect(V.SoundUseDirectSound(NULL) == 0, "VexlaSoundUseDirectSound after waveOut", 1);
  }

  const uint32_t track = OpenTrack0;
  VexlaMovie *movie = V.Open(argv[3], OpenTrack0 | OpenTrack1 | control, 0);
  if (!movie) {
    fprintf(stderr, "exports_sound: cannot open %s\n", argv[3]);
    return 1;
  }
  Expect((movie->EffectiveFlags & OpenAllTracks) == OpenTrack0, "track 0 open (and no track 1)",
         movie->EffectiveFlags);
  Expect(V.SoundInTrack(movie, OpenTrack0) == 1, "VexlaSoundInTrack of track 0", 0);
  Expect(V.SoundInTrack(movie, OpenTrack1) == 0, "VexlaSoundInTrack of track 1", 1);
  Expect(V.SoundInTrack(movie, OpenTrack1 | OpenTrack0) == 1, "VexlaSoundInTrack of tracks 0 and 1", 0);

  const uint32_t set = V.VolumePan(movie, track, volume, pan);
  printf("volume %u pan %u: %lu\n", (unsigned)volume, (unsigned)pan, (unsigned long)set);
  Expect(set == (dsound && !control ? kNoControl : 0), "VexlaVolumePan", set);
  if (dsound) {
    /* Bound to a window of the program's own.  Until the library takes in
     * the caller's windows, a window it does not know is refused; either
     * way the sound plays on. */
    HWND window = OwnWindow();
    const uint32_t r = V.SetDirectSoundHWND(window);
    printf("SetDirectSoundHWND(%s window): 0x%lx\n", window == GetDesktopWindow() ? "the desktop's" : "own",
           (unsigned long)r);
    Expect(r == 0 || r == kNotAWindow, "SetDirectSoundHWND with the program's window", r);
  }

  FILE *out = fopen(argv[6], "wb");
  uint8_t *chunk = malloc(movie->TrackChunkMax[0] + 4);
  if (!out || !chunk) {
    fprintf(stderr, "exports_sound: cannot write %s\n", argv[6]);
    return 1;
  }
  unsigned long total = 0;
  DWORD onTime = 0;
  for (uint32_t f = 0; f < movie->FrameCount; ++f) {
    if ((long)f == off) {
      printf("off at byte %lu\n", total);
      Expect(V.SoundOnOff(movie, 0) == 1, "VexlaSoundOnOff off", 0);
      Expect(V.SoundOnOff(movie, 0) == 1, "VexlaSoundOnOff off again", 0);
    }
    if ((long)f == on) {
      printf("on at byte %lu\n", total);
      onTime = GetTickCount();
      Expect(V.SoundOnOff(movie, 1) == 1, "VexlaSoundOnOff on", 0);
    }
    V.DoFrame(movie);
    const uint32_t n = V.GetTrackData(movie, chunk, track);
    Expect(n <= movie->TrackChunkMax[0], "VexlaGetTrackData within the largest chunk", n);
    fwrite(chunk, 1, n, out);
    total += n;
    if (f == movie->FrameCount / 2) {
      /* A done marker for a buffer the library does not wait for (the
       * program's own) touches nothing. */
      uint8_t own[64];
      memset(own, 0x5A, sizeof own);
      V.donemarker(0, 0, (uintptr_t)own, 0, 0);
      int same = 1;
      for (size_t i = 0; i < sizeof own; ++i) same &= own[i] == 0x5A;
      Expect(same, "donemarker left a buffer of the program's own alone", 0);
    }
    if (f + 1 < movie->FrameCount) V.NextFrame(movie);
    while (V.Wait(movie)) KeepSound(dsound);
  }
  fclose(out);
  free(chunk);
  if (onTime) printf("on to the end: %lu ms\n", (unsigned long)(GetTickCount() - onTime));
  if (dsound) {
    /* The last frame is due once the library counts its sound as played;
     * a DirectSound buffer still holds up to a quarter second of it then
     * (and Wine's mixer what it has mixed ahead), which closing at once
     * would cut off.  The program lets it play out first. */
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 800) KeepSound(dsound);
  }
  V.Close(movie);
  printf("track: %lu bytes\n", total);
  return g_failed;
}
