/* vexla: the Vexlar movie engine and its sound.
 *
 * Plain functions over plain records.  A movie is opened with VexlaOpen,
 * which returns a VexlaMovie whose public fields callers read directly, and
 * is driven frame by frame with VexlaDoFrame, VexlaNextFrame and VexlaWait.
 * Failure is reported by returning none (NULL) or 0; no function shows a
 * message or logs.  All functions must be called from one thread.
 *
 * This header compiles as C (C99 or later) and as C++.
 */
#ifndef VEXLA_H
#define VEXLA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VEXLA_BUILDING_LIBRARY)
#define VEXLA_API __attribute__((visibility("default")))
#else
#define VEXLA_API
#endif

/* --- Open flags (second argument of VexlaOpen) -------------------------- */
#define OpenPanControl    0x20u      /* the sound driver asks for pan control */
#define OpenVolumeControl 0x40u      /* the sound driver asks for volume control */
#define OpenRateOverride  0x80u      /* use the rate set with VexlaFrameRate */
#define OpenFillRing      0x100u     /* fill the read-ahead ring before returning */
#define OpenWholeFile     0x200u     /* read every frame record at open */
#define OpenNeverSkip     0x400u     /* decode every frame even when late */
#define OpenSimulate      0x800u     /* throttle reads to the VexlaSimulate speed */
#define OpenHandle        0x1000u    /* first argument is an open file handle */
#define OpenTrack0        0x2000u
#define OpenTrack1        0x4000u
#define OpenTrack2        0x8000u
#define OpenTrack3        0x10000u
#define OpenTrack4        0x20000u
#define OpenTrack5        0x40000u
#define OpenTrack6        0x80000u
#define OpenAllTracks     0xFE000u
#define OpenInterlace     0x100000u  /* force the interlaced height mode */
#define OpenDouble        0x200000u  /* force the doubled height mode */
#define OpenNormalHeight  0x300000u  /* force the normal height mode */
#define OpenOwnMemory     0x2000000u /* first argument is caller memory for the record */

/* Track n (0 to 6) as a track flag: the same bits as OpenTrack0 .. OpenTrack6. */
#define VexlaTrackFlag(n) (0x2000u << (n))

/* TrackFormat bits. */
#define TrackRateMask     0x00FFFFFFu
#define TrackStereo       0x10000000u
#define Track16Bit        0x20000000u
#define TrackPresent      0x40000000u
#define TrackCompressed   0x80000000u

/* HeaderFlags bits. */
#define HeaderRingRecord  0x1u
#define HeaderHeightMask  0x6u
#define HeaderInterlaced  0x2u
#define HeaderDoubled     0x4u

/* A file handle as the platform layer gives it out (a file descriptor on
 * Linux); VexlaInvalidHandle marks none. */
typedef intptr_t VexlaHandle;
#define VexlaInvalidHandle ((VexlaHandle)-1)

/* --- The open-movie record ------------------------------------------------
 * Fields in their fixed order.  Those marked public are for callers to
 * read; the others belong to the engine and must not be changed. */
typedef struct VexlaMovie {
  /* A copy of the 104-byte movie header (public). */
  uint32_t Magic;
  uint32_t Width;
  uint32_t Height;          /* doubled when a height mode is in effect */
  uint32_t FrameCount;
  int32_t FrameRate;
  uint32_t HeaderFlags;
  uint32_t TrackChunkMax[7];
  uint32_t TreeDataSize;
  uint32_t TreeSize[4];
  uint32_t TrackFormat[7];
  uint32_t Reserved;

  uint32_t PaletteChanged;  /* public */
  uint8_t Palette[768];     /* public: 256 x red, green, blue */
  uint32_t FrameIndex;      /* public: current frame record, 0-based */
  uint32_t RecordSize;      /* public */
  uint32_t VideoOffset;     /* public */
  int32_t ChangedX;         /* public: last VexlaToBufferRect rectangle */
  int32_t ChangedY;
  int32_t ChangedW;
  int32_t ChangedH;
  uint32_t EffectiveFlags;  /* public */
  int32_t TargetX;
  int32_t TargetY;
  uint32_t ReadFailed;      /* public */

  VexlaHandle File;
  uint32_t RecordBufferSize;
  void *TreeSet;
  void *DecodeTarget;
  uint32_t DecodeTargetSize;
  uint32_t FirstRecordOffset;
  uint8_t *RecordBuffer;
  uint8_t *CurrentRecord;
  int32_t PaletteFrame;
  uint32_t *SizeTable;
  uint8_t *TypeTable;
  uint8_t *ParsedRecord;
  uint8_t *TrackChunk[7];   /* public */
  uint8_t *VideoData;
  uint32_t RectState;
  uint32_t WalkRect[4];
  uint32_t FrameDue;
  uint32_t NextDue;
  uint32_t Period;
  void *Track[7];
  int32_t SyncTrack;
  uint32_t SoundWait;
  uint32_t SoundOff;
  uint8_t *RingStart;
  uint8_t *RingEnd;
  uint8_t *RingRead;
  uint8_t *RingWrite;
  uint32_t RingFill;
  uint32_t RingSize;
  uint32_t RingFilePos;
  uint32_t ReadBytes;
  uint32_t ReadTime;
  uint32_t IdleReadBytes;
  uint32_t IdleReadTime;
  uint32_t RingHighest;
  uint32_t MemoryTotal;
  uint32_t FrameStart;
  uint32_t DecompressStart;
  uint32_t BlitStart;
  uint32_t FirstFrameTime;
  uint32_t OpenTime;
  uint32_t OpenReadTime;
  uint32_t FramesDone;
  uint32_t FramesSkipped;
  uint32_t BlitTime;
  uint32_t DecompressTime;
  uint32_t SlowestTime;
  uint32_t SecondSlowestTime;
  uint32_t SlowestFrame;
  uint32_t SecondSlowestFrame;
  uint32_t AverageRecordSize;
  uint32_t MemoryHighest;
  uint32_t SimulatedSpeed;
  uint32_t HighestRate;
  uint32_t HighestRateFrame;
  /* Engine-private fields of this implementation, after the fixed ones. */
  uint32_t RecordTotal;     /* bytes of all frame records */
  uint32_t VideoSize;       /* bytes of the current record's video data */
  uint32_t AtFileEnd;       /* an idle read has reached the end of the file */
} VexlaMovie;

/* --- Playback statistics, filled by VexlaSummary --------------------------- */
typedef struct VexlaSummaryData {
  uint32_t TotalTime;          /* ms from the first VexlaDoFrame to the call */
  uint32_t Period;             /* frame period in 10-microsecond units */
  uint32_t OpenTime;           /* ms spent in VexlaOpen */
  uint32_t FramesDone;
  uint32_t FramesSkipped;
  uint32_t SoundSkips;
  uint32_t BlitTime;
  uint32_t ReadTime;
  uint32_t DecompressTime;
  uint32_t IdleReadTime;
  uint32_t DeviceSpeed;        /* bytes per second */
  uint32_t SlowestTime;
  uint32_t SecondSlowestTime;
  uint32_t SlowestFrame;       /* counted from 1 */
  uint32_t SecondSlowestFrame; /* counted from 1 */
  uint32_t AverageRecordSize;
  uint32_t HighestRate;
  uint32_t HighestRateFrame;   /* counted from 1 */
  uint32_t MemoryHighest;
  uint32_t RingSize;
  uint32_t RingHighest;
} VexlaSummaryData;

/* A routine that maps 64 KB bank `code` of the video memory into the window. */
typedef void (*VexlaBankRoutine)(uint16_t code);

/* --- Movies ---------------------------------------------------------------- */
VEXLA_API VexlaMovie *VexlaOpen(const void *name, uint32_t flags, uint32_t extra);
VEXLA_API void VexlaClose(VexlaMovie *movie);
VEXLA_API uint32_t VexlaSimulate(uint32_t speed);
VEXLA_API uint32_t VexlaDoFrame(VexlaMovie *movie);
VEXLA_API void VexlaNextFrame(VexlaMovie *movie);
VEXLA_API uint32_t VexlaWait(VexlaMovie *movie);
VEXLA_API void VexlaGoto(VexlaMovie *movie, uint32_t frame);
VEXLA_API int32_t VexlaFrameRate(int32_t rate);
VEXLA_API void VexlaSummary(VexlaMovie *movie, VexlaSummaryData *summary);
VEXLA_API uint32_t VexlaToBuffer(VexlaMovie *movie, int32_t x, int32_t y, int32_t pitch,
                                 uint32_t height, void *buffer, uint32_t bottomUp);
VEXLA_API void VexlaToScreen(VexlaMovie *movie, int32_t x, int32_t y, int32_t pitch,
                             const uint16_t *banks, VexlaBankRoutine bankRoutine);
VEXLA_API uint32_t VexlaToBufferRect(VexlaMovie *movie, uint32_t mode);
VEXLA_API void VexlaColorRemap(VexlaMovie *movie, const void *palette, uint32_t count,
                               uint32_t layout);
VEXLA_API void VexlaColorTrans(VexlaMovie *movie, const uint8_t *table);

/* --- Sound ----------------------------------------------------------------- */
VEXLA_API uint32_t VexlaSoundCheck(void);
VEXLA_API uint32_t VexlaSoundOnOff(VexlaMovie *movie, uint32_t on);
VEXLA_API uint32_t VexlaVolumePan(VexlaMovie *movie, uint32_t tracks, uint32_t volume,
                                  uint32_t pan);
VEXLA_API uint32_t VexlaSoundInTrack(VexlaMovie *movie, uint32_t tracks);
VEXLA_API uint32_t VexlaGetTrackData(VexlaMovie *movie, void *destination, uint32_t track);
VEXLA_API uint8_t VexlaSoundUseWin(void);
/* The DirectSound driver, chosen before the first movie with sound: with the
 * program's own sound object, or NULL to have one made on the first track
 * (bound to the process's first top-level window, released with the last
 * track).  Answers 1 when installed; 0 when a driver is installed already or
 * the module "DSOUND.DLL" is missing (the waveOut driver then plays), the
 * object given being kept as the program's either way.  SetDirectSoundHWND
 * binds the object to another window (a VexlaWindow, or NULL for none).
 * TimerFunc (every 31 ms) and donemarker are the driver's timer callbacks. */
VEXLA_API uint8_t VexlaSoundUseDirectSound(void *directSound);
VEXLA_API uint32_t SetDirectSoundHWND(void *window);
VEXLA_API void TimerFunc(uint32_t timer, uint32_t message, uintptr_t user, uintptr_t reserved1,
                         uintptr_t reserved2);
VEXLA_API void donemarker(uint32_t timer, uint32_t message, uintptr_t user, uintptr_t reserved1,
                          uintptr_t reserved2);

#ifdef __cplusplus
}
#endif

#endif /* VEXLA_H */
