/* libtrv: decode and encode Derez(4bit) pictures (*.trv, *.tr4) in memory.
   C linkage, for C and C++. The library reads the caller's bytes, fills the
   caller's record and writes into the caller's buffer. Its work memory comes
   from the heap and is given back before each call returns: trv_decode's
   three 32 KB bit planes and its 64 KB table of which group paints each cell
   (for a stream whose groups change cell height, number more than 2,048 or
   repaint the picture many times over, up to about 700 KB more, and 8 bytes
   for every 2,048 of its groups), trv_encode's tables of the picture's cells
   and of the groups it weighs (a few megabytes at most). When the heap
   refuses it, the call answers TRV_OUT_OF_MEMORY. Of the caller's stack a
   call takes under 2 KB. Nothing is kept between calls, and calls on
   different records may run at once on different threads. */
#ifndef TRV_TRV_H
#define TRV_TRV_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TRV_BUILDING_LIBRARY) && defined(__GNUC__)
#define TRV_API __attribute__((visibility("default")))
#else
#define TRV_API
#endif

enum { TRV_WIDTH = 640, TRV_MAX_LINES = 400, TRV_COLOURS = 8 };

/* Bytes that always hold trv_reason's sentence and its terminating 0. */
enum { TRV_REASON_CAPACITY = 160 };

/* The largest input a front end reads, 16 MiB: far beyond the longest stream
   (96,006 bytes), so that trailing data never stands in a picture's way, while
   a large file that is no picture is refused before it is read whole. Also
   given by trv_max_input_bytes(), for callers that cannot see this header. */
#define TRV_MAX_INPUT_BYTES ((size_t)16 << 20)

/* A picture's first byte is its first group header: 0 starts a 200-line
   picture, 1 to TRV_MAX_FIRST_BYTE a 400-line one; any other is no picture. */
enum { TRV_MAX_FIRST_BYTE = 3 };

typedef enum trv_status {
  TRV_OK = 0,
  TRV_TRUNCATED = 1,     /* the stream ends before the picture is complete */
  TRV_NOT_A_PICTURE = 2, /* empty input, or a first byte above 3 */
  TRV_OUT_OF_MEMORY = 3,
  TRV_BAD_ARGUMENT = 4   /* e.g. a null pointer, a height other than 200 or 400, a colour above 7 */
} trv_status;

typedef struct trv_picture {
  int32_t width;         /* 640 */
  int32_t lines;         /* 200 or 400 */
  int32_t line_scale;    /* 2 for 200 lines (each pixel twice as tall as wide), 1 for 400 */
  int32_t reserved;      /* 0 */
  uint64_t stream_bytes; /* bytes of the input the stream takes; the rest of the input is trailing data */
  uint8_t pixels[TRV_WIDTH * TRV_MAX_LINES]; /* colour number 0..7 per pixel, rows top-down, 640 bytes a row;
                                                rows from `lines` on are 0 */
} trv_picture;

/* The library's version, e.g. "1.2.0". */
TRV_API const char *trv_version(void);

/* TRV_MAX_INPUT_BYTES. */
TRV_API size_t trv_max_input_bytes(void);

/* A short English reason, never null; "unknown status" for any other integer. */
TRV_API const char *trv_status_text(int status);

/* Why trv_decode answered `status` for the `size` bytes at `data`, in plain words from what they hold,
   so that every program says the same of the same file: "it is empty", "its first byte is 137, and a
   Derez(4bit) picture starts with 0 to 3", "it is cut short: its stream stops after 1,234 bytes, before
   the picture is complete"; any other status gives trv_status_text's words. An input larger than
   TRV_MAX_INPUT_BYTES is called too large whatever the status, and `data` is not read (it may be null),
   so that a front end that refuses such a file unread gives the same words. Writes the sentence, without
   a full stop, into `text` as snprintf does (cut to fit and 0-terminated when `capacity` is at least 1)
   and returns its whole length without the 0. Since 1.2.0. */
TRV_API size_t trv_reason(int status, const void *data, size_t size, char *text, size_t capacity);

/* The 8 digital colours: blue 1, red 2, green 4. A colour outside 0..7 gives black. */
TRV_API void trv_colour_rgb(int32_t colour, uint8_t rgb[3]);

/* Decodes the stream that starts at data[0]; every read stays inside [data, data + size). */
TRV_API trv_status trv_decode(const void *data, size_t size, trv_picture *picture);

/* Encodes `lines` x 640 colour numbers (top-down, 640 bytes a row) losslessly. With out == NULL,
   only *written is set (the stream's size); a capacity below it is TRV_BAD_ARGUMENT and writes nothing. */
TRV_API trv_status trv_encode(const uint8_t *pixels, int32_t lines, void *out, size_t capacity, size_t *written);

#ifdef __cplusplus
}
#endif

#endif
