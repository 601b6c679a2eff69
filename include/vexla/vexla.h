/* vexla: the Vexlar movie engine and its sound.
 *
 * Plain functions over plain records.  A movie is opened with VexlaOpen,
 * which returns a VexlaMovie whose public fields callers read directly, and
 * is driven frame by frame with VexlaDoFrame, VexlaNextFrame and VexlaWait.
 * Failure is reported by returning none (NULL) or 0; no function shows a
 * message or logs, and none lets a C++ exception out (in C++ they are
 * declared noexcept).  All functions must be called from one thread.
 *
 * This header compiles as C (C99 or later) and as C++.
 */
#ifndef VEXLA_H
#define VEXLA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On Windows (32 and 64 bits) the library is vexla.dll, and the player
 * vexlaplw.exe exports the same functions, forwarded to it.  Every function
 * uses the C calling convention (__cdecl: the caller removes the arguments)
 * and is exported under its plain name, undecorated ("VexlaOpen"), so that
 * GetProcAddress(module, "VexlaOpen") finds it.  Programs link vexla.dll
 * through its import library or load either module at run time. */
#if defined(VEXLA_BUILDING_LIBRARY) && defined(_WIN32)
#define VEXLA_API
#elif defined(VEXLA_BUILDING_LIBRARY)
#define VEXLA_API __attribute__((visibility("default")))
#else
#define VEXLA_API
#endif

/* Every exported function is noexcept for C++ callers. */
#ifdef __cplusplus
#define VEXLA_NOEXCEPT noexcept
#else
#define VEXLA_NOEXCEPT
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
  uint32_t Magic;           ///< "VXL2"
  uint32_t Width;           ///< pixels per line
  /// Lines of the picture; doubled at open when the interlaced or doubled
  /// height mode is in effect (EffectiveFlags OpenInterlace / OpenDouble).
  uint32_t Height;
  uint32_t FrameCount;      ///< frame records, the ring record not counted
  /// Frame-rate code: a positive value is milliseconds per frame, a
  /// negative one the frame period in 10-microsecond units, negated; 0 plays
  /// as fast as possible.  Replaced by the VexlaFrameRate setting with
  /// OpenRateOverride.
  int32_t FrameRate;
  /// HeaderRingRecord, and the height mode (HeaderHeightMask), which the
  /// open flags may rewrite.
  uint32_t HeaderFlags;
  uint32_t TrackChunkMax[7];  ///< per track the largest sound chunk, in bytes
  uint32_t TreeDataSize;      ///< bytes of the trees section
  uint32_t TreeSize[4];       ///< sizes the four trees take once built
  uint32_t TrackFormat[7];    ///< per track the TrackFormat bits and the rate
  uint32_t Reserved;

  /// 1 when the current frame brought a palette not handed out yet (public).
  uint32_t PaletteChanged;
  uint8_t Palette[768];     ///< public: 256 x red, green, blue, 8 bits each
  uint32_t FrameIndex;      ///< public: the current frame record, 0-based
  uint32_t RecordSize;      ///< public: bytes of the record read last
  /// Public: bytes of the current record's palette and sound chunks, that
  /// is where its video data begins.
  uint32_t VideoOffset;
  /// Public: the rectangle of the last VexlaToBufferRect that returned 1, in
  /// the target's pixels.
  int32_t ChangedX;
  int32_t ChangedY;
  int32_t ChangedW;
  int32_t ChangedH;
  /// Public: the open flags as they took effect: track bits only for the
  /// tracks that opened, OpenInterlace / OpenDouble for the height mode in
  /// effect, and OpenWholeFile also when the open chose it.
  uint32_t EffectiveFlags;
  int32_t TargetX;          ///< where the last VexlaToBuffer / VexlaToScreen put the movie
  int32_t TargetY;
  /// Public: non-zero once a read came back short; sticky.  1 when the file
  /// ended before the record did, otherwise the system's error number of the
  /// read that failed (errno, as EIO).  VexlaDoFrame, VexlaWait and
  /// VexlaGoto then do nothing and VexlaNextFrame only counts frames.
  uint32_t ReadFailed;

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
  /// Public: per track the current record's sound chunk (its length word
  /// first), or none.
  uint8_t *TrackChunk[7];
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

/* --- Movies ----------------------------------------------------------------
 * Every function is documented in one form, in this order: what it does;
 * Arguments; Result; Failure, what it answers (or leaves) when it fails;
 * Reads, the flags and settings it reads besides its arguments (when any).
 * Every function that takes a movie does nothing (and returns 0) for a null
 * one. */

/// Opens a movie.
/// Arguments: `name` is a file name; with OpenHandle a file handle
///   positioned at the movie's first byte (passed in place of the pointer);
///   with OpenOwnMemory caller memory of sizeof(VexlaMovie) bytes that
///   becomes the record (holding the file name, or with OpenHandle the
///   handle in its first word, until it is cleared).  `flags` are the Open*
///   flags (tracks, buffering, height mode, OpenRateOverride, OpenSimulate,
///   OpenFillRing, OpenNeverSkip; other bits are kept in EffectiveFlags).
///   `extra` is the size in bytes wanted for the read-ahead ring (rounded up
///   to 4096, at least 8192), or 0xFFFFFFFF for a size chosen from the
///   movie's highest one-second rate; a movie that would nearly fit in the
///   ring is read whole.
/// Result: the movie.  A sound track that cannot be opened is no failure:
///   its bit stays clear in EffectiveFlags.
/// Failure: NULL when the name or handle gives no file, the file is not a
///   playable movie (no frame, tables, trees or records that run past the
///   file) or memory runs out; what was taken is then released.  When a read
///   failed, errno then holds the system's reason (as EIO); it is 0 for a
///   file that is no movie.
/// Reads: the VexlaSimulate speed (with OpenSimulate) and the VexlaFrameRate
///   code (with OpenRateOverride).
VEXLA_API VexlaMovie *VexlaOpen(const void *name, uint32_t flags, uint32_t extra) VEXLA_NOEXCEPT;
/// Closes the sound tracks, the file (unless it was passed by handle) and
/// every buffer of the movie, clears the record and frees it (unless it is
/// caller memory).
/// Arguments: `movie`, or NULL (ignored).
/// Result: none.
/// Failure: none: the record is released whatever the sound driver does.
/// Reads: EffectiveFlags OpenHandle and OpenOwnMemory.
VEXLA_API void VexlaClose(VexlaMovie *movie) VEXLA_NOEXCEPT;
/// Sets the read speed to which later opens with OpenSimulate throttle their
/// reads.
/// Arguments: `speed` in bytes per second (0: none).
/// Result: `speed`.
/// Failure: none.
VEXLA_API uint32_t VexlaSimulate(uint32_t speed) VEXLA_NOEXCEPT;
/// Plays the current frame: feeds its sound, runs the skip test, and unless
/// the frame is late decodes its video into the target.
/// Arguments: `movie`.
/// Result: 1 when the frame was found late (decoded or not), else 0.
/// Failure: 0 for NULL and after a read failure (ReadFailed).
/// Reads: EffectiveFlags OpenNeverSkip (a late frame is decoded too).
VEXLA_API uint32_t VexlaDoFrame(VexlaMovie *movie) VEXLA_NOEXCEPT;
/// Makes the next frame record current (reading it when streaming).  After
/// the last frame comes frame 0 again; in a movie with a ring record that
/// record comes first, and then frame 1.
/// Arguments: `movie`.
/// Result: none.
/// Failure: nothing for NULL; after a read failure only FrameIndex moves on.
/// Reads: HeaderFlags HeaderRingRecord.
VEXLA_API void VexlaNextFrame(VexlaMovie *movie) VEXLA_NOEXCEPT;
/// One step of the wait for the next frame, paced by the sync track's sound
/// or else by the frame period; tops up the read-ahead ring while waiting.
/// Arguments: `movie`.
/// Result: 1 while the next frame is not due yet, 0 when it is (and when the
///   sound is switched off).
/// Failure: 0 for NULL and after a read failure.
VEXLA_API uint32_t VexlaWait(VexlaMovie *movie) VEXLA_NOEXCEPT;
/// Makes a frame current; beyond the last it wraps as stepping would.  The
/// first frame clears the palette and restarts the sound.
/// Arguments: `movie`; `frame` counted from 1 (0 is the first frame too).
/// Result: none.
/// Failure: nothing for NULL or after a read failure.
/// Reads: HeaderFlags HeaderRingRecord.
VEXLA_API void VexlaGoto(VexlaMovie *movie, uint32_t frame) VEXLA_NOEXCEPT;
/// Sets the frame-rate code that later opens with OpenRateOverride use.
/// Arguments: `rate`: a positive value is frames per second, stored as
///   -(100000 / rate); 0 (as fast as possible) and negative codes are stored
///   as they are.
/// Result: the stored code.
/// Failure: none.
VEXLA_API int32_t VexlaFrameRate(int32_t rate) VEXLA_NOEXCEPT;
/// Closes the timing of the current frame and fills in the playback
/// statistics.
/// Arguments: `movie`; `summary`, the record to fill, or NULL for only the
///   close-out.
/// Result: none (the record filled).
/// Failure: nothing for a NULL movie.
VEXLA_API void VexlaSummary(VexlaMovie *movie, VexlaSummaryData *summary) VEXLA_NOEXCEPT;
/// Makes an 8-bit buffer the target of the decoder, or releases the target.
/// Arguments: `movie`; the movie's top-left pixel goes to (`x`, `y`) of
///   `buffer`, whose lines are `pitch` bytes apart; with `bottomUp` non-zero
///   the buffer's first line in memory is its bottom line and `height` its
///   number of lines (read only then).  A NULL `buffer` releases the target.
/// Result: the bytes the target counts in the memory figures; with a NULL
///   `buffer` the bytes the released target counted (0 when there was none).
/// Failure: 0 for a NULL movie and when the target cannot be allocated.
/// Reads: EffectiveFlags OpenInterlace (every other line) and OpenDouble
///   (each line twice).
VEXLA_API uint32_t VexlaToBuffer(VexlaMovie *movie, int32_t x, int32_t y, int32_t pitch,
                                 uint32_t height, void *buffer, uint32_t bottomUp) VEXLA_NOEXCEPT;
/// Makes video memory the target of the decoder.
/// Arguments: `movie`; the movie's top-left pixel goes to (`x` rounded down
///   to a multiple of 4, `y`), lines `pitch` bytes apart.  With
///   `bankRoutine`, memory is seen through the 64 KB video window and
///   `banks[b]` is the bank code that the routine is called with to map bank
///   b (the 64 KB from b x 65536); without one, `banks` is the address of
///   linear video memory.  A `pitch` of 320 means the linear window itself,
///   whatever the last two arguments say.
/// Result: none (the target in place).
/// Failure: a place the target cannot describe (pitch not positive, outside
///   the window, a block row that would cross two bank boundaries), memory
///   that runs out, or a NULL movie leaves the movie without a target.
/// Reads: EffectiveFlags OpenInterlace and OpenDouble.
VEXLA_API void VexlaToScreen(VexlaMovie *movie, int32_t x, int32_t y, int32_t pitch,
                             const uint16_t *banks, VexlaBankRoutine bankRoutine) VEXLA_NOEXCEPT;
/// The next changed rectangle of the last decoded frame, into ChangedX,
/// ChangedY, ChangedW and ChangedH.  Meaningful after VexlaToBuffer only.
/// Arguments: `movie`; `mode` 0: several rectangles, merged where cheap; 1:
///   one rectangle covering every change; 2: none; 3: as 0, then one more
///   call returns 1 with an all-zero rectangle.
/// Result: 1 when the four fields hold a rectangle, 0 when there is none
///   (any more); a frame with no change but a new palette gives one all-zero
///   rectangle.
/// Failure: 0 for NULL.
/// Reads: PaletteChanged; EffectiveFlags OpenInterlace and OpenDouble (the
///   rows counted twice).
VEXLA_API uint32_t VexlaToBufferRect(VexlaMovie *movie, uint32_t mode) VEXLA_NOEXCEPT;
/// Rewrites the colours in the movie's trees to the nearest entries of a
/// palette.
/// Arguments: `movie`; `palette` with `count` entries (at most 256 count),
///   laid out as the palette layout flags `layout` say (PaletteWide,
///   PaletteBlueFirst, PaletteFourBytes, PaletteLeadingByte).
/// Result: none.
/// Failure: nothing for a NULL movie, a NULL palette or no entry.
/// Reads: the movie's Palette (the colours the trees' indices stand for).
VEXLA_API void VexlaColorRemap(VexlaMovie *movie, const void *palette, uint32_t count,
                               uint32_t layout) VEXLA_NOEXCEPT;
/// Rewrites the colours in the movie's trees through a translation table.
/// Arguments: `movie`; `table`, 256 bytes: the new index of each colour.
/// Result: none.
/// Failure: nothing for a NULL movie or a NULL table.
VEXLA_API void VexlaColorTrans(VexlaMovie *movie, const uint8_t *table) VEXLA_NOEXCEPT;

/* --- Sound -----------------------------------------------------------------
 * Sets of tracks are track flags (VexlaTrackFlag), handled lowest first. */

/// Lets the sound driver move queued sound into the devices when any track
/// is open.
/// Arguments: none.
/// Result: 1 when a track is open, else 0 (no other meaning).
/// Failure: 0.
VEXLA_API uint32_t VexlaSoundCheck(void) VEXLA_NOEXCEPT;
/// Switches the movie's sound off or back on.
/// Arguments: `movie`; `on` 0 for off, any other value for on.
/// Result: 1.
/// Failure: 0 for NULL and when a device cannot be reopened (the sound stays
///   off when that is the sync track's).
VEXLA_API uint32_t VexlaSoundOnOff(VexlaMovie *movie, uint32_t on) VEXLA_NOEXCEPT;
/// Applies a volume and a pan to open tracks; a track keeps them when its
/// sound is switched off and on again (VexlaSoundOnOff), and one given while
/// the sound is off applies when it comes back on.
/// Arguments: `movie`; `tracks`, the tracks meant; `volume` and `pan` 0 to
///   65536 (larger counts as 65536; pan 0 full left, 32768 the middle).
/// Result: the result of the last driver call.
/// Failure: 0 for NULL, when the movie has no open track, or the driver has
///   no volume control.
VEXLA_API uint32_t VexlaVolumePan(VexlaMovie *movie, uint32_t tracks, uint32_t volume,
                                  uint32_t pan) VEXLA_NOEXCEPT;
/// Whether any of the tracks has sound according to the header, opened or
/// not.
/// Arguments: `movie`; `tracks`.
/// Result: 1 when one has (TrackPresent and a rate in its TrackFormat), else
///   0.
/// Failure: 0 for NULL.
/// Reads: TrackFormat.
VEXLA_API uint32_t VexlaSoundInTrack(VexlaMovie *movie, uint32_t tracks) VEXLA_NOEXCEPT;
/// Copies (or decodes) the current frame's sound chunk of a track; works on
/// any track, opened or not.
/// Arguments: `movie`; `destination`, which must hold the track's
///   TrackChunkMax bytes; `track`, whose lowest track is taken.
/// Result: the bytes written.  A compressed chunk whose length field is 0 or
///   0xFFFFFFFF returns that value, writing nothing.
/// Failure: 0 when there is no such chunk, for a NULL movie or destination,
///   after a read failure, or with no memory for the decoder's work area.
/// Reads: TrackFormat TrackCompressed, TrackChunkMax.
VEXLA_API uint32_t VexlaGetTrackData(VexlaMovie *movie, void *destination, uint32_t track) VEXLA_NOEXCEPT;
/// Installs the waveOut sound driver unless a driver is installed already.
/// Arguments: none.
/// Result: 1 when it was installed.
/// Failure: 0 (a driver was installed already, or no memory).
VEXLA_API uint8_t VexlaSoundUseWin(void) VEXLA_NOEXCEPT;
/// Installs the DirectSound sound driver, to be chosen before the first
/// movie with sound.
/// Arguments: `directSound`, the program's own sound object, or NULL to have
///   one made on the first track (bound to the process's first top-level
///   window, released with the last track).  The object given is kept as the
///   program's either way.
/// Result: 1 when installed.
/// Failure: 0 when a driver is installed already or the module "DSOUND.DLL"
///   is missing (the waveOut driver then plays).
VEXLA_API uint8_t VexlaSoundUseDirectSound(void *directSound) VEXLA_NOEXCEPT;
/// Binds the DirectSound object to a window.
/// Arguments: `window`, a VexlaWindow, or on Windows an HWND that the
///   calling thread made (taken into the layer while it is bound), or NULL
///   for none.
/// Result: the platform's result, 0 on success.
/// Failure: the platform's error code; 0x887800AA when there is no object.
VEXLA_API uint32_t SetDirectSoundHWND(void *window) VEXLA_NOEXCEPT;
/// The periodic timer callback of the DirectSound streams (every 31 ms, on
/// the timer thread): copies queued sound into each playing stream's buffer.
/// Arguments: as a timer callback gets them; none is read.
/// Result: none.
/// Failure: nothing is copied.
VEXLA_API void TimerFunc(uint32_t timer, uint32_t message, uintptr_t user, uintptr_t reserved1,
                         uintptr_t reserved2) VEXLA_NOEXCEPT;
/// The one-shot timer callback of the DirectSound streams: marks a wave
/// buffer done when its sound has finished playing.
/// Arguments: `timer`, the one-shot timer; `user`, the wave buffer; the
///   others are not read.
/// Result: none.
/// Failure: nothing is marked (a buffer of a stream closed since is never
///   touched).
VEXLA_API void donemarker(uint32_t timer, uint32_t message, uintptr_t user, uintptr_t reserved1,
                          uintptr_t reserved2) VEXLA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* VEXLA_H */
