/* A C user of an installed libtrv: decodes one picture and prints its size. */
#include <stdio.h>
#include <stdlib.h>

#include <trv/trv.h>

/* Reads up to 1 MiB of the named file, decodes it and prints the picture's measures, or the
   library's reason on stderr. Exit status 2 means bad usage or an unopened file, 1 a failed
   decode. */
int main(int argc, char **argv) {
  static unsigned char data[1 << 20];
  static trv_picture picture;
  if (argc != 2) return 2;
  FILE *file = fopen(argv[1], "rb");
  if (file == NULL) return 2;
  size_t size = fread(data, 1, sizeof data, file);
  fclose(file);
  trv_status status = trv_decode(data, size, &picture);
  if (status != TRV_OK) {
    char reason[TRV_REASON_CAPACITY];
    trv_reason(status, data, size, reason, sizeof reason);
    fprintf(stderr, "%s: %s\n", argv[1], reason);
    return 1;
  }
  /* Pixels lie row by row, 640 to a row. */
  printf("%s %d x %d, line scale %d, %llu stream bytes, pixel (320, 100) colour %d\n", trv_version(), (int)picture.width,
         (int)picture.lines, (int)picture.line_scale, (unsigned long long)picture.stream_bytes,
         picture.pixels[100 * TRV_WIDTH + 320]);
  return 0;
}
