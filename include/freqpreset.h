/* freqpreset: document model of presets for a two-output frequency generator.
 *
 * Plain C interface; every function below is an export of the library and
 * none other is.
 *
 * Conventions, true of every export unless its comment says otherwise:
 * - Document *doc may be NULL: the call then does nothing and gives what it
 *   gives when nothing is open (0, -1, NULL, or the value named there).
 * - A StatusBuffer is the pair (char *status, int status_size). It is written
 *   only when the call fails, always terminated and cut to fit; status may be
 *   NULL or status_size 0, and the message is then dropped.
 * - A selection is the pair (const int *indices, int count) of child indices
 *   in ascending order. indices may be NULL (with any count) for "no
 *   selection"; the editing calls record it as the host's selection of the
 *   step they leave, which doc_appstate gives back after undo and redo.
 * - Text results are owned by the library: never free or change them. Texts
 *   taken from a Document (names, values, times, the path) stay valid until
 *   doc_free of that Document, whatever is edited, undone or saved meanwhile.
 * - Numbers in files and texts are written and read with "." as decimal
 *   point whatever locale the host has set.
 * - Threads: the library keeps no state between calls beyond its objects
 *   (Documents, MergeJobs, NameEnumerators, HashTables) and tables that are
 *   built once, thread-safely, and then only read. Different objects may be
 *   used from different threads at the same time; one object (and what it
 *   returned, such as a Document's texts) from one thread at a time. As in C
 *   itself, the host's setlocale must not run while a call runs on another
 *   thread.
 *
 * On Windows the library is freqpreset.dll (32-bit). Every export uses the
 * cdecl calling convention, pinned below so that a host compiled with another
 * default (e.g. stdcall) still calls it right, and is exported by its plain
 * name: GetProcAddress(module, "doc_new") finds it.
 */
#ifndef FREQPRESET_H
#define FREQPRESET_H

#include <stdio.h>
#include <stdint.h>

#if defined(_WIN32)
#  define FP_CDECL __cdecl
#  if defined(FREQPRESET_BUILD)
#    define FP_API __declspec(dllexport) FP_CDECL
#  else
#    define FP_API __declspec(dllimport) FP_CDECL
#  endif
#elif defined(__GNUC__)
#  define FP_CDECL
#  define FP_API __attribute__((visibility("default")))
#else
#  define FP_CDECL
#  define FP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Document Document;
typedef struct NameEnumerator NameEnumerator;
typedef struct HashTable HashTable;
typedef struct MergeJob MergeJob;            /* the merge tool's job: presets and one output stream */
/* Receives the text of doc_getcopydata; called with the cdecl convention. */
typedef void (FP_CDECL *doc_copy_callback)(void *user, const char *text);

/* ---- Document: open, save, undo -------------------------------------------
 * A Document holds one preset file and its undo history. Every edit is one
 * step; each step remembers the selection (indices, count) the host had when
 * it left it, which doc_appstate gives back after undo and redo. */

/* A new, empty Document (nothing open); NULL when memory runs out. base_dir:
   directory of base presets, ending with its separator ("C:\\Presets\\" or
   "/presets/"), copied; NULL switches base presets off. Free with doc_free. */
FP_API Document *doc_new(const char *base_dir);
/* Frees the Document and everything it handed out (texts, appstate lists).
   NULL is allowed. Free its NameEnumerators before or after; do not use them
   after this. */
FP_API void doc_free(Document *doc);
/* Reads path as the new current step (undoable). 1, or 0 with a message
   ("No preset opened" for a NULL path, "Unable to open preset file ...: "
   or, when a read fails part way, "Unable to read preset file ...: ", with
   the system's reason). A read that a signal interrupts is taken up again. */
FP_API int doc_openfile(Document *doc, const char *path, char *status, int status_size,
                        const int *indices, int count);
/* The current step's path ("" when untitled), or NULL when nothing is open. */
FP_API const char *doc_filename(Document *doc);
/* Saves the current step to its path through a temporary file (path + ".tmp")
   renamed over the target; 1, or 0 with a message ("No preset opened",
   "Unable to access ...", "Unable to save ...: " and the reason). A failed
   save leaves the file on disk as it was. On Windows a target that another
   program holds open cannot be replaced ("Permission denied"), and a path
   past MAX_PATH is refused before anything is written. */
FP_API int doc_save(Document *doc, char *status, int status_size, const int *indices, int count);
/* As doc_save, to path (NULL: the current path); on success path becomes the
   Document's path. */
FP_API int doc_saveas(Document *doc, const char *path, char *status, int status_size,
                      const int *indices, int count);
/* The selection recorded for the current step: its indices, or NULL when the
   step has none. Sets *edited (1 when changed since open or save),
   *selcount (the indices' count, 0 with NULL), *index (the step, from 0; -1
   when nothing is open) and *redo_count (steps that redo can go forward).
   Every out pointer may be NULL. The indices belong to the Document and stay
   valid until the next call that edits, saves, undoes or frees it; copy them
   to keep them. */
FP_API const int *doc_appstate(Document *doc, int *edited, int *selcount, int *index, int *redo_count);
/* Writes one line per step to file, the current one marked "*"; returns the
   number of steps (0 for a NULL doc or file). file is written with the C
   runtime's fprintf: on Windows it must come from the C runtime the DLL uses
   (msvcrt.dll, e.g. a host built with MinGW, or stdout of such a host); a
   FILE of another runtime (ucrtbase, a static CRT) must not be passed. */
FP_API int doc_print_appstate(Document *doc, FILE *file);
/* 1 when undo (redo) can go back (forward) a step, else 0. */
FP_API int doc_canundo(Document *doc);
/* Goes back one step; 1, or 0 at the first step. The selection given is
   recorded for the step being left when it is the newest. */
FP_API int doc_undo(Document *doc, const int *indices, int count);
FP_API int doc_canredo(Document *doc);
/* Goes forward one step; 1, or 0 at the newest step. */
FP_API int doc_redo(Document *doc);

/* ---- Run time ---------------------------------------------------------------
 * Seconds (-1: runs forever; -1 also when nothing is open) and display texts
 * such as "00:08:00", "1 day 01:01:01" or "forever  00:08:00". */
/* One pass of the current preset or chain, in seconds (Repeat_Chain not counted). */
FP_API double doc_runtime(Document *doc);
/* The whole run as text: doc_runtime's time (every Repeat_Sequence pass
   counted once) times Repeat_Chain, written into buffer (at least
   64 bytes, the caller's) and returned; NULL when nothing is open or buffer
   is NULL. _at: of child index (a single preset ignores index); NULL when
   there is no such child. */
FP_API char *doc_runtimestr(Document *doc, char *buffer);            /* buffer of at least 64 bytes */
FP_API char *doc_runtimestr_at(Document *doc, char *buffer, int index); /* buffer of at least 64 bytes */
/* The same texts held by the Document (valid until doc_free): of the current
   preset, of child index, of the selected children together; NULL when
   nothing is open, there is no such child, or memory runs out. */
FP_API const char *doc_time(Document *doc);
FP_API const char *doc_timeat(Document *doc, int index);
FP_API const char *doc_timechildren(Document *doc, const int *indices, int count);

/* ---- Repeat chain: how often a chain runs; written to the file at save ----- */
/* The count (1 when the file names none); 0 when nothing is open. */
FP_API int doc_repeatchain(Document *doc);
/* Sets the count as one undoable step (the edited flag is left alone); 1, or
   0 when nothing is open or memory runs out. */
FP_API int doc_setrepeatchain(Document *doc, int count, const int *indices, int n);

/* ---- Import, copy and paste -------------------------------------------------
 * Files and pasted text become children at position (below 0 or past the
 * end: at the end); a single preset first becomes a chain holding itself.
 * With advance, each file goes after the one before, keeping their order. */
/* Imports path_count files (paths may be NULL with 0) as one undoable step;
   1, or 0 with a message at the first file that fails (the files before it
   stay imported). *imported (may be NULL) gets the number of presets
   imported. With nothing open, the first file opens the Document. */
FP_API int doc_importfiles(Document *doc, const char *const *paths, int path_count, int position,
                           char *status, int status_size, const int *indices, int count,
                           int advance, int *imported);
/* One file: the number of presets imported (1 or more), or 0 with a message. */
FP_API int doc_import(Document *doc, const char *path, int position, char *status, int status_size,
                      const int *indices, int count, int advance);
/* Inserts the presets of text (preset file text; NULL counts as "") as one
   undoable step; 1, or 0 with a message when the text holds no preset or
   memory runs out. With nothing open, the text opens the Document. */
FP_API int doc_paste(Document *doc, const char *text, int position, char *status, int status_size,
                     const int *indices, int count);
/* Calls callback(user, text) once with the selected children as preset file
   text (CR LF line ends; "" for an empty selection); indices past the
   children are skipped. 1, or 0 (callback not called) when nothing is open,
   callback is NULL or memory runs out. text belongs to the Document and is
   valid only during the callback: copy it there. It is no message: no later
   status holds it. */
FP_API int doc_getcopydata(Document *doc, const int *indices, int count, doc_copy_callback callback,
                           void *user);

/* ---- Children and names -----------------------------------------------------
 * The enumerator yields the name of a single preset, or of each child in
 * order, of the step current when it was made; names live until doc_free. */
/* The children of the current chain; 0 for a single preset or nothing open. */
FP_API int doc_childrencount(Document *doc);
/* Delete, or move one place up or down, the selected children as one
   undoable step; 1, or 0 when nothing is open, the preset is not a chain or
   an index is out of range. */
FP_API int doc_deletechildren(Document *doc, const int *indices, int count);
FP_API int doc_move_up(Document *doc, const int *indices, int count);
FP_API int doc_move_down(Document *doc, const int *indices, int count);
/* A new enumerator (free with enum_free); NULL when memory runs out. With
   nothing open it yields nothing. */
FP_API NameEnumerator *doc_enum_names(Document *doc);
/* The next name, or NULL at the end (and for a NULL enumerator). */
FP_API const char *enum_next(NameEnumerator *e);
/* Frees the enumerator; NULL is allowed. */
FP_API void enum_free(NameEnumerator *e);

/* ---- Field accessors (one family of four per field) -------------------------
 * doc_X(doc): the current preset's value (a chain itself holds none, so it
 *   reads the default); INT_MIN, NaN or NULL when nothing is open.
 * doc_Xat(doc, index): child index's value (a single preset ignores index);
 *   -1, -1.0 or NULL when there is no such child.
 * doc_Xchildren(doc, indices, count): the value the selected children share;
 *   INT_MIN, NaN or NULL when they differ or there is nothing to read.
 * doc_setX(doc, value, indices, count): writes the selected children (or a
 *   single preset itself) as one undoable step; 1 or 0. A text value is
 *   copied; a NULL text is refused (0, no step).
 *   A text is stored as it reads back from the file, so that it can change
 *   no other setting and not the file's blocks: in a one-line field each CR
 *   and each LF becomes a blank and each double quote an apostrophe
 *   ("a\r\nb" is stored as "a  b"). In the notes (doc_setcomment) the line
 *   ends stay, each double quote becomes an apostrophe, and a line after the
 *   first that begins with a known key and "=" gets one blank in front (it
 *   would otherwise read back as that setting). The getter shows that text
 *   right after the set, and the same after a save and a reopen.
 * Text results belong to the Document and live until doc_free. */
/* FIELD-ACCESSORS-BEGIN */
/* PresetName */
FP_API const char *doc_name(Document *doc);
FP_API const char *doc_nameat(Document *doc, int index);
FP_API const char *doc_namechildren(Document *doc, const int *indices, int count);
FP_API int doc_setname(Document *doc, const char *value, const int *indices, int count);
/* Preset_Notes */
FP_API const char *doc_comment(Document *doc);
FP_API const char *doc_commentat(Document *doc, int index);
FP_API const char *doc_commentchildren(Document *doc, const int *indices, int count);
FP_API int doc_setcomment(Document *doc, const char *value, const int *indices, int count);
/* Padlock */
FP_API int doc_lock(Document *doc);
FP_API int doc_lockat(Document *doc, int index);
FP_API int doc_lockchildren(Document *doc, const int *indices, int count);
FP_API int doc_setlock(Document *doc, int value, const int *indices, int count);
/* Out1_Amplitude */
FP_API double doc_amplitude(Document *doc);
FP_API double doc_amplitudeat(Document *doc, int index);
FP_API double doc_amplitudechildren(Document *doc, const int *indices, int count);
FP_API int doc_setamplitude(Document *doc, double value, const int *indices, int count);
/* Out2_Amplitude */
FP_API double doc_amplitude2(Document *doc);
FP_API double doc_amplitude2at(Document *doc, int index);
FP_API double doc_amplitude2children(Document *doc, const int *indices, int count);
FP_API int doc_setamplitude2(Document *doc, double value, const int *indices, int count);
/* Duty_Cycle */
FP_API double doc_duty(Document *doc);
FP_API double doc_dutyat(Document *doc, int index);
FP_API double doc_dutychildren(Document *doc, const int *indices, int count);
FP_API int doc_setduty(Document *doc, double value, const int *indices, int count);
/* Amplitude_Modulation_Enabled */
FP_API int doc_modulate(Document *doc);
FP_API int doc_modulateat(Document *doc, int index);
FP_API int doc_modulatechildren(Document *doc, const int *indices, int count);
FP_API int doc_setmodulate(Document *doc, int value, const int *indices, int count);
/* Out1_Offset */
FP_API int doc_offset1(Document *doc);
FP_API int doc_offset1at(Document *doc, int index);
FP_API int doc_offset1children(Document *doc, const int *indices, int count);
FP_API int doc_setoffset1(Document *doc, int value, const int *indices, int count);
/* Out2_Offset */
FP_API int doc_offset2(Document *doc);
FP_API int doc_offset2at(Document *doc, int index);
FP_API int doc_offset2children(Document *doc, const int *indices, int count);
FP_API int doc_setoffset2(Document *doc, int value, const int *indices, int count);
/* Out1_Phase_Angle */
FP_API double doc_phase1(Document *doc);
FP_API double doc_phase1at(Document *doc, int index);
FP_API double doc_phase1children(Document *doc, const int *indices, int count);
FP_API int doc_setphase1(Document *doc, double value, const int *indices, int count);
/* Out2_Phase_Angle */
FP_API double doc_phase2(Document *doc);
FP_API double doc_phase2at(Document *doc, int index);
FP_API double doc_phase2children(Document *doc, const int *indices, int count);
FP_API int doc_setphase2(Document *doc, double value, const int *indices, int count);
/* Enable_Swap_Frequency_And_Amplitude */
FP_API int doc_swapfreqamp(Document *doc);
FP_API int doc_swapfreqampat(Document *doc, int index);
FP_API int doc_swapfreqampchildren(Document *doc, const int *indices, int count);
FP_API int doc_setswapfreqamp(Document *doc, int value, const int *indices, int count);
/* Swap_Waveform_Time */
FP_API int doc_swapwaveformtime(Document *doc);
FP_API int doc_swapwaveformtimeat(Document *doc, int index);
FP_API int doc_swapwaveformtimechildren(Document *doc, const int *indices, int count);
FP_API int doc_setswapwaveformtime(Document *doc, int value, const int *indices, int count);
/* Amplitude_Ramp_Time */
FP_API double doc_ramp(Document *doc);
FP_API double doc_rampat(Document *doc, int index);
FP_API double doc_rampchildren(Document *doc, const int *indices, int count);
FP_API int doc_setramp(Document *doc, double value, const int *indices, int count);
/* Enable_Amplitude_RampUp */
FP_API int doc_ramp1(Document *doc);
FP_API int doc_ramp1at(Document *doc, int index);
FP_API int doc_ramp1children(Document *doc, const int *indices, int count);
FP_API int doc_setramp1(Document *doc, int value, const int *indices, int count);
/* Enable_Amplitude_Ramp_Down */
FP_API int doc_ramp2(Document *doc);
FP_API int doc_ramp2at(Document *doc, int index);
FP_API int doc_ramp2children(Document *doc, const int *indices, int count);
FP_API int doc_setramp2(Document *doc, int value, const int *indices, int count);
/* Ramp_Amplitude_Up_Rate */
FP_API double doc_ramp_up_rate(Document *doc);
FP_API double doc_ramp_up_rate_at(Document *doc, int index);
FP_API double doc_ramp_up_rate_children(Document *doc, const int *indices, int count);
FP_API int doc_set_ramp_up_rate(Document *doc, double value, const int *indices, int count);
/* Ramp_Amplitude_Down_Rate */
FP_API double doc_ramp_down_rate(Document *doc);
FP_API double doc_ramp_down_rate_at(Document *doc, int index);
FP_API double doc_ramp_down_rate_children(Document *doc, const int *indices, int count);
FP_API int doc_set_ramp_down_rate(Document *doc, double value, const int *indices, int count);
/* Enable_Reduce_Low_Frequency_Amplitude */
FP_API int doc_reduce(Document *doc);
FP_API int doc_reduceat(Document *doc, int index);
FP_API int doc_reducechildren(Document *doc, const int *indices, int count);
FP_API int doc_setreduce(Document *doc, int value, const int *indices, int count);
/* Reduce_Amplitude_Frequency */
FP_API int doc_reducelimit(Document *doc);
FP_API int doc_reducelimitat(Document *doc, int index);
FP_API int doc_reducelimitchildren(Document *doc, const int *indices, int count);
FP_API int doc_setreducelimit(Document *doc, int value, const int *indices, int count);
/* Out1_Min_Freq */
FP_API int doc_freqmin1(Document *doc);
FP_API int doc_freqmin1at(Document *doc, int index);
FP_API int doc_freqmin1children(Document *doc, const int *indices, int count);
FP_API int doc_setfreqmin1(Document *doc, int value, const int *indices, int count);
/* Out1_Max_Freq */
FP_API int doc_freqmax1(Document *doc);
FP_API int doc_freqmax1at(Document *doc, int index);
FP_API int doc_freqmax1children(Document *doc, const int *indices, int count);
FP_API int doc_setfreqmax1(Document *doc, int value, const int *indices, int count);
/* Out2_Min_Freq */
FP_API int doc_freqmin2(Document *doc);
FP_API int doc_freqmin2at(Document *doc, int index);
FP_API int doc_freqmin2children(Document *doc, const int *indices, int count);
FP_API int doc_setfreqmin2(Document *doc, int value, const int *indices, int count);
/* Out2_Max_Freq */
FP_API int doc_freqmax2(Document *doc);
FP_API int doc_freqmax2at(Document *doc, int index);
FP_API int doc_freqmax2children(Document *doc, const int *indices, int count);
FP_API int doc_setfreqmax2(Document *doc, int value, const int *indices, int count);
/* Frequency_Limit_Harmonic_Type */
FP_API const char *doc_harmonictype(Document *doc);
FP_API const char *doc_harmonictypeat(Document *doc, int index);
FP_API const char *doc_harmonictypechildren(Document *doc, const int *indices, int count);
FP_API int doc_setharmonictype(Document *doc, const char *value, const int *indices, int count);
/* Out1_Frequency_Limit_Harmonic_Type */
FP_API const char *doc_out1_harmonic(Document *doc);
FP_API const char *doc_out1_harmonic_at(Document *doc, int index);
FP_API const char *doc_out1_harmonic_children(Document *doc, const int *indices, int count);
FP_API int doc_set_out1_harmonic(Document *doc, const char *value, const int *indices, int count);
/* Out2_Frequency_Limit_Harmonic_Type */
FP_API const char *doc_out2_harmonic(Document *doc);
FP_API const char *doc_out2_harmonic_at(Document *doc, int index);
FP_API const char *doc_out2_harmonic_children(Document *doc, const int *indices, int count);
FP_API int doc_set_out2_harmonic(Document *doc, const char *value, const int *indices, int count);
/* Frequency_Multiplier */
FP_API double doc_frequencymultiplier(Document *doc);
FP_API double doc_frequencymultiplierat(Document *doc, int index);
FP_API double doc_frequencymultiplierchildren(Document *doc, const int *indices, int count);
FP_API int doc_setfrequencymultiplier(Document *doc, double value, const int *indices, int count);
/* Dwell_Multiplier */
FP_API double doc_dwellmultiplier(Document *doc);
FP_API double doc_dwellmultiplierat(Document *doc, int index);
FP_API double doc_dwellmultiplierchildren(Document *doc, const int *indices, int count);
FP_API int doc_setdwellmultiplier(Document *doc, double value, const int *indices, int count);
/* Out1_Fixed_Frequency */
FP_API int doc_out1fixed(Document *doc);
FP_API int doc_out1fixedat(Document *doc, int index);
FP_API int doc_out1fixedchildren(Document *doc, const int *indices, int count);
FP_API int doc_setout1fixed(Document *doc, int value, const int *indices, int count);
/* Out1_Fixed_Frequency_Hz */
FP_API double doc_out1fixedhz(Document *doc);
FP_API double doc_out1fixedhzat(Document *doc, int index);
FP_API double doc_out1fixedhzchildren(Document *doc, const int *indices, int count);
FP_API int doc_setout1fixedhz(Document *doc, double value, const int *indices, int count);
/* Out1_Shadow_Generator */
FP_API int doc_shadowgen(Document *doc);
FP_API int doc_shadowgenat(Document *doc, int index);
FP_API int doc_shadowgenchildren(Document *doc, const int *indices, int count);
FP_API int doc_setshadowgen(Document *doc, int value, const int *indices, int count);
/* Out1_Shadow_Hz_Constant */
FP_API double doc_shadowconstant(Document *doc);
FP_API double doc_shadowconstantat(Document *doc, int index);
FP_API double doc_shadowconstantchildren(Document *doc, const int *indices, int count);
FP_API int doc_setshadowconstant(Document *doc, double value, const int *indices, int count);
/* Out1_Shadow_Hz_Factor */
FP_API double doc_shadowfactor(Document *doc);
FP_API double doc_shadowfactorat(Document *doc, int index);
FP_API double doc_shadowfactorchildren(Document *doc, const int *indices, int count);
FP_API int doc_setshadowfactor(Document *doc, double value, const int *indices, int count);
/* Out2_Follow_Out1_Frequency */
FP_API int doc_out2follow(Document *doc);
FP_API int doc_out2followat(Document *doc, int index);
FP_API int doc_out2followchildren(Document *doc, const int *indices, int count);
FP_API int doc_setout2follow(Document *doc, int value, const int *indices, int count);
/* Out2_Follows_Program_Frequency */
FP_API int doc_out2_program(Document *doc);
FP_API int doc_out2_program_at(Document *doc, int index);
FP_API int doc_out2_program_children(Document *doc, const int *indices, int count);
FP_API int doc_set_out2_program(Document *doc, int value, const int *indices, int count);
/* Out2_Run_Every_Second_Frequency */
FP_API int doc_out2_2nd_freq(Document *doc);
FP_API int doc_out2_2nd_freq_at(Document *doc, int index);
FP_API int doc_out2_2nd_freq_children(Document *doc, const int *indices, int count);
FP_API int doc_set_out2_2nd_freq(Document *doc, int value, const int *indices, int count);
/* Out2_Subtract_DataBase_Frequency */
FP_API int doc_out2subtract(Document *doc);
FP_API int doc_out2subtractat(Document *doc, int index);
FP_API int doc_out2subtractchildren(Document *doc, const int *indices, int count);
FP_API int doc_setout2subtract(Document *doc, int value, const int *indices, int count);
/* Out2_Hz_Constant */
FP_API double doc_out2constant(Document *doc);
FP_API double doc_out2constantat(Document *doc, int index);
FP_API double doc_out2constantchildren(Document *doc, const int *indices, int count);
FP_API int doc_setout2constant(Document *doc, double value, const int *indices, int count);
/* Out2_Hz_Factor */
FP_API double doc_out2factor(Document *doc);
FP_API double doc_out2factorat(Document *doc, int index);
FP_API double doc_out2factorchildren(Document *doc, const int *indices, int count);
FP_API int doc_setout2factor(Document *doc, double value, const int *indices, int count);
/* Hz_Gate */
FP_API double doc_gate(Document *doc);
FP_API double doc_gateat(Document *doc, int index);
FP_API double doc_gatechildren(Document *doc, const int *indices, int count);
FP_API int doc_setgate(Document *doc, double value, const int *indices, int count);
/* Enable_Gate_Out1 */
FP_API int doc_gate1(Document *doc);
FP_API int doc_gate1at(Document *doc, int index);
FP_API int doc_gate1children(Document *doc, const int *indices, int count);
FP_API int doc_setgate1(Document *doc, int value, const int *indices, int count);
/* Enable_Gate_Out2 */
FP_API int doc_gate2(Document *doc);
FP_API int doc_gate2at(Document *doc, int index);
FP_API int doc_gate2children(Document *doc, const int *indices, int count);
FP_API int doc_setgate2(Document *doc, int value, const int *indices, int count);
/* Gate_Hz_Option */
FP_API int doc_gate_hz(Document *doc);
FP_API int doc_gate_hz_at(Document *doc, int index);
FP_API int doc_gate_hz_children(Document *doc, const int *indices, int count);
FP_API int doc_set_gate_hz(Document *doc, int value, const int *indices, int count);
/* Gate_On_Off_Duration_Option */
FP_API int doc_gate_on_off(Document *doc);
FP_API int doc_gate_on_off_at(Document *doc, int index);
FP_API int doc_gate_on_off_children(Document *doc, const int *indices, int count);
FP_API int doc_set_gate_on_off(Document *doc, int value, const int *indices, int count);
/* Gating_mS_On */
FP_API double doc_gate_ms_on(Document *doc);
FP_API double doc_gate_ms_on_at(Document *doc, int index);
FP_API double doc_gate_ms_on_children(Document *doc, const int *indices, int count);
FP_API int doc_set_gate_ms_on(Document *doc, double value, const int *indices, int count);
/* Gating_mS_Off */
FP_API double doc_gate_ms_off(Document *doc);
FP_API double doc_gate_ms_off_at(Document *doc, int index);
FP_API double doc_gate_ms_off_children(Document *doc, const int *indices, int count);
FP_API int doc_set_gate_ms_off(Document *doc, double value, const int *indices, int count);
/* Amplitude_Wobble_Type */
FP_API const char *doc_wobble_amp(Document *doc);
FP_API const char *doc_wobble_ampat(Document *doc, int index);
FP_API const char *doc_wobble_ampchildren(Document *doc, const int *indices, int count);
FP_API int doc_setwobble_amp(Document *doc, const char *value, const int *indices, int count);
/* Settings_Amplitude_Wobble_Percentage */
FP_API double doc_wobble_amp_percent(Document *doc);
FP_API double doc_wobble_amp_percentat(Document *doc, int index);
FP_API double doc_wobble_amp_percentchildren(Document *doc, const int *indices, int count);
FP_API int doc_setwobble_amp_percent(Document *doc, double value, const int *indices, int count);
/* Settings_Amplitude_Wobble_Steps */
FP_API int doc_wobble_amp_steps(Document *doc);
FP_API int doc_wobble_amp_stepsat(Document *doc, int index);
FP_API int doc_wobble_amp_stepschildren(Document *doc, const int *indices, int count);
FP_API int doc_setwobble_amp_steps(Document *doc, int value, const int *indices, int count);
/* Frequency_Wobble_Type */
FP_API const char *doc_wobble_freq(Document *doc);
FP_API const char *doc_wobble_freqat(Document *doc, int index);
FP_API const char *doc_wobble_freqchildren(Document *doc, const int *indices, int count);
FP_API int doc_setwobble_freq(Document *doc, const char *value, const int *indices, int count);
/* Settings_Frequency_Wobble_Percentage */
FP_API double doc_wobble_freq_percent(Document *doc);
FP_API double doc_wobble_freq_percentat(Document *doc, int index);
FP_API double doc_wobble_freq_percentchildren(Document *doc, const int *indices, int count);
FP_API int doc_setwobble_freq_percent(Document *doc, double value, const int *indices, int count);
/* Settings_Frequency_Wobble_Steps */
FP_API int doc_wobble_freq_steps(Document *doc);
FP_API int doc_wobble_freq_stepsat(Document *doc, int index);
FP_API int doc_wobble_freq_stepschildren(Document *doc, const int *indices, int count);
FP_API int doc_setwobble_freq_steps(Document *doc, int value, const int *indices, int count);
/* Harmonic_Wobble */
FP_API const char *doc_wobble_harm(Document *doc);
FP_API const char *doc_wobble_harmat(Document *doc, int index);
FP_API const char *doc_wobble_harmchildren(Document *doc, const int *indices, int count);
FP_API int doc_setwobble_harm(Document *doc, const char *value, const int *indices, int count);
/* FreqToAdd */
FP_API double doc_spacerfreq(Document *doc);
FP_API double doc_spacerfreqat(Document *doc, int index);
FP_API double doc_spacerfreqchildren(Document *doc, const int *indices, int count);
FP_API int doc_setspacerfreq(Document *doc, double value, const int *indices, int count);
/* FreqToAddDwell */
FP_API double doc_spacerdwell(Document *doc);
FP_API double doc_spacerdwellat(Document *doc, int index);
FP_API double doc_spacerdwellchildren(Document *doc, const int *indices, int count);
FP_API int doc_setspacerdwell(Document *doc, double value, const int *indices, int count);
/* RunFrequencyBetweenFrequencies */
FP_API int doc_spacercheck(Document *doc);
FP_API int doc_spacercheckat(Document *doc, int index);
FP_API int doc_spacercheckchildren(Document *doc, const int *indices, int count);
FP_API int doc_setspacercheck(Document *doc, int value, const int *indices, int count);
/* Enable_Remove_Duplicate_Frequencies */
FP_API int doc_removeduplicate(Document *doc);
FP_API int doc_removeduplicateat(Document *doc, int index);
FP_API int doc_removeduplicatechildren(Document *doc, const int *indices, int count);
FP_API int doc_setremoveduplicate(Document *doc, int value, const int *indices, int count);
/* Remove_Duplicate_Frequencies_Tolerance */
FP_API double doc_duplicate_tolerance(Document *doc);
FP_API double doc_duplicate_tolerance_at(Document *doc, int index);
FP_API double doc_duplicate_tolerance_children(Document *doc, const int *indices, int count);
FP_API int doc_setduplicate_tolerance(Document *doc, double value, const int *indices, int count);
/* Frequency_Sort_Option */
FP_API const char *doc_sortfrequencies(Document *doc);
FP_API const char *doc_sortfrequenciesat(Document *doc, int index);
FP_API const char *doc_sortfrequencieschildren(Document *doc, const int *indices, int count);
FP_API int doc_setsortfrequencies(Document *doc, const char *value, const int *indices, int count);
/* Packing_Frequency_Out1 */
FP_API double doc_packing_out1(Document *doc);
FP_API double doc_packing_out1_at(Document *doc, int index);
FP_API double doc_packing_out1_children(Document *doc, const int *indices, int count);
FP_API int doc_set_packing_out1(Document *doc, double value, const int *indices, int count);
/* Packing_Frequency_Out2 */
FP_API double doc_packing_out2(Document *doc);
FP_API double doc_packing_out2_at(Document *doc, int index);
FP_API double doc_packing_out2_children(Document *doc, const int *indices, int count);
FP_API int doc_set_packing_out2(Document *doc, double value, const int *indices, int count);
/* Repeat_Sequence */
FP_API int doc_repeatsequence(Document *doc);
FP_API int doc_repeatsequenceat(Document *doc, int index);
FP_API int doc_repeatsequencechildren(Document *doc, const int *indices, int count);
FP_API int doc_setrepeatsequence(Document *doc, int value, const int *indices, int count);
/* Repeat_Each_Frequency */
FP_API int doc_repeat_frequency(Document *doc);
FP_API int doc_repeat_frequency_at(Document *doc, int index);
FP_API int doc_repeat_frequency_children(Document *doc, const int *indices, int count);
FP_API int doc_set_repeat_frequency(Document *doc, int value, const int *indices, int count);
/* Repeat_Each_Program */
FP_API int doc_repeat_program(Document *doc);
FP_API int doc_repeat_program_at(Document *doc, int index);
FP_API int doc_repeat_program_children(Document *doc, const int *indices, int count);
FP_API int doc_set_repeat_program(Document *doc, int value, const int *indices, int count);
/* Stop_When_Complete */
FP_API int doc_stopwhencomplete(Document *doc);
FP_API int doc_stopwhencompleteat(Document *doc, int index);
FP_API int doc_stopwhencompletechildren(Document *doc, const int *indices, int count);
FP_API int doc_setstopwhencomplete(Document *doc, int value, const int *indices, int count);
/* Schedule_Run_For */
FP_API double doc_runfor(Document *doc);
FP_API double doc_runforat(Document *doc, int index);
FP_API double doc_runforchildren(Document *doc, const int *indices, int count);
FP_API int doc_setrunfor(Document *doc, double value, const int *indices, int count);
/* Schedule_Run_From */
FP_API const char *doc_runfrom(Document *doc);
FP_API const char *doc_runfromat(Document *doc, int index);
FP_API const char *doc_runfromchildren(Document *doc, const int *indices, int count);
FP_API int doc_setrunfrom(Document *doc, const char *value, const int *indices, int count);
/* Schedule_Run_To */
FP_API const char *doc_runto(Document *doc);
FP_API const char *doc_runtoat(Document *doc, int index);
FP_API const char *doc_runtochildren(Document *doc, const int *indices, int count);
FP_API int doc_setrunto(Document *doc, const char *value, const int *indices, int count);
/* Schedule_Delay_Start_Days */
FP_API int doc_delay_days(Document *doc);
FP_API int doc_delay_days_at(Document *doc, int index);
FP_API int doc_delay_days_children(Document *doc, const int *indices, int count);
FP_API int doc_set_delay_days(Document *doc, int value, const int *indices, int count);
/* Schedule_Delay_Start_Hours */
FP_API int doc_delay_hours(Document *doc);
FP_API int doc_delay_hours_at(Document *doc, int index);
FP_API int doc_delay_hours_children(Document *doc, const int *indices, int count);
FP_API int doc_set_delay_hours(Document *doc, int value, const int *indices, int count);
/* Schedule_Delay_Start_Minutes */
FP_API int doc_delay_minutes(Document *doc);
FP_API int doc_delay_minutes_at(Document *doc, int index);
FP_API int doc_delay_minutes_children(Document *doc, const int *indices, int count);
FP_API int doc_set_delay_minutes(Document *doc, int value, const int *indices, int count);
/* Enable_Tissue_Factor */
FP_API int doc_applydisintegrative(Document *doc);
FP_API int doc_applydisintegrativeat(Document *doc, int index);
FP_API int doc_applydisintegrativechildren(Document *doc, const int *indices, int count);
FP_API int doc_setapplydisintegrative(Document *doc, int value, const int *indices, int count);
/* Enable_Tissue_Factor */
FP_API int doc_mw_tissue(Document *doc);
FP_API int doc_mw_tissue_at(Document *doc, int index);
FP_API int doc_mw_tissue_children(Document *doc, const int *indices, int count);
FP_API int doc_set_mw_tissue(Document *doc, int value, const int *indices, int count);
/* Enable_MW_Inhibit_Factor */
FP_API int doc_dna_tissue(Document *doc);
FP_API int doc_dna_tissue_at(Document *doc, int index);
FP_API int doc_dna_tissue_children(Document *doc, const int *indices, int count);
FP_API int doc_set_dna_tissue(Document *doc, int value, const int *indices, int count);
/* FIELD-ACCESSORS-END */

/* ---- Merge tool --------------------------------------------------------------
 * A MergeJob holds the presets loaded from paths and one output stream that
 * every operation appends to, in call order, with CR LF line ends. A failing
 * operation returns 0 and writes every message the job has recorded since
 * merge_new, oldest first, into the StatusBuffer given to merge_new (which,
 * like variables, the caller keeps alive until merge_free); the job stays
 * usable, and what was already written stays in the output.
 *
 * Every operation that writes hands its output to the system (a flush)
 * before it returns: a write or flush the system refuses (a full disk)
 * fails the operation with "Unable to write %s: <reason>" (the output path,
 * or "standard output"), never a success for lost output.
 *
 * On Windows, while a job writes to standard output, standard output is in
 * binary mode (set by merge_new, the host's mode given back by merge_free),
 * so the CR LF line ends reach it as written rather than as CR CR LF. */

/* output_path: file to write (opened "ab" with append, else "wb"; an
   existing file is only touched once every preset has loaded), or NULL for
   standard output. paths: count preset or chain files. variables: template
   variables (a table of hash_new_strvals, borrowed), or NULL. base_dir:
   directory of base presets, or NULL. Returns NULL with the message in
   status when a preset does not load, count is 0 or below ("No preset files
   specified"), or the output cannot be opened ("Unable to open %s"). */
FP_API MergeJob *merge_new(const char *output_path, int count, const char *const *paths, int append,
                           HashTable *variables, char *status, int status_size, const char *base_dir);
/* Flushes and closes a file output (standard output stays open, in the
   mode it had before merge_new) and frees the job with all its presets.
   When the last bytes cannot be written (the flush or the close fails), the
   job's messages with "Unable to write %s: <reason>" go to the status
   buffer, which must still be alive. NULL allowed. */
FP_API void merge_free(MergeJob *job);
/* One CSV row per program line ("label",CUST,,"","frequencies",,,180 with
   CR LF) of each preset, or of each child of a chain. 1, or 0 after the
   status step: a preset with Loaded_Programs but no Loaded_Frequencies, or
   with a different number of lines in the two, stops the call (a failing
   child only ends its chain's rows). */
FP_API int merge_makecsv(MergeJob *job);
/* One line per preset (per child of a chain) with all its frequency lines,
   each repeated Repeat_Each_Program times, joined by commas. 1, or 0 after
   the status step ("Invalid program repeat in %s"; a chain's child with
   such a repeat only loses its own line). */
FP_API int merge_makefreqlist(MergeJob *job);
/* One line per preset (per child of a chain) with the value of key (base
   presets included; an empty line when absent). Returns the number of
   presets in the job; it does not fail (a write that fails still reaches
   the status). key may be NULL: every line is empty. */
FP_API int merge_mergeprintfield(MergeJob *job, const char *key);
/* The job's two presets paired onto the two outputs: the first's
   frequencies on output 1, the second's on output 2, written as one
   comma-terminated entry list without a line end. 1, or 0 after the status
   step: not exactly two presets ("Need 2 presets for a 2 generator
   preset."), a preset without Loaded_Frequencies of its own, such as a
   chain ("%s missing Loaded_Frequencies entries"), colliding sweeps, a step already using Gen 2, or a preset
   whose frequencies an earlier call of this job already used. Nothing is
   written on failure. */
FP_API int merge_twogen(MergeJob *job);
/* Merges every preset of the job into the first (their programs in job
   order, their descriptions and notes gathered into one Preset_Notes, which
   the variable "template" may rebuild) and writes it as one [Preset] block.
   Changes the first preset in the job. 1, or 0 with the status written
   ("No presets specified", a write error); the output stream stays open. */
FP_API int merge_mergepresets(MergeJob *job);
/* Converts the frequency-set file path1 into a preset of one program per
   day, numbered from first_day (path2, or NULL: a second file whose days go
   to output 2; both are then cut into 180-second units), adds it to the job
   and merges as merge_mergepresets does. With a variable "start", the
   variable "end" is set to the number of the last day. Needs exactly one
   preset in the job ("Need 1 preset for full preset convert."); a failed
   conversion adds and writes nothing. 1, or 0 with the status written. */
FP_API int merge_convert_full_preset(MergeJob *job, const char *path1, const char *path2, int first_day);
/* Writes the frequency-set file at path as a chain of [Preset] blocks, one
   per day (or piece of a day) of its plan, numbered from first_day; each
   takes its settings from the job's preset, or from the preset file that the
   prefs file (prefs_path, or NULL: lines of name=file, plus "template" for
   the first block's notes) names for its set. Cleans the job's preset of
   the keys each block sets itself (name, repeats, notes...). Needs exactly
   one single preset in the job ("Need 1 preset for full preset convert.").
   A program that fails writes nothing and the rest of its day is skipped;
   the others are written. 1, or 0 with the status written. */
FP_API int merge_chain(MergeJob *job, const char *path, int first_day, const char *prefs_path);

/* ---- Template variables: the library's own hash table ----------------------
 * The table a host fills with the variables of note templates. */
/* A new table (free with hash_free); n: expected entries (0 for a default);
   NULL when memory runs out. Values are copied and owned by the table. */
FP_API HashTable *hash_new_strvals(int n);
/* Sets key to a copy of the text value (key is copied too; a value already
   there is freed); 0, or -1 for a NULL table, key or value or when memory
   runs out. */
FP_API intptr_t hash_put(HashTable *table, const char *key, const void *value);
/* The table's copy of key's value (valid until the key is put again or the
   table is freed), or NULL when missing or for a NULL table or key. */
FP_API void *hash_get(HashTable *table, const char *key);
/* Frees the table and every key and value in it; NULL is allowed. */
FP_API void hash_free(HashTable *table);

#ifdef __cplusplus
}
#endif

#endif /* FREQPRESET_H */
