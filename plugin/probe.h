// Judging a picture by its first byte: the probe and the picture description.
#pragma once

#include <cstdint>

#include "decoder/cell_stream_format.h"
#include "plugin/plugin_api.h"

// -1 when the first byte is at most 3 and the name ends in ".trv" or ".tr4"
// in any case; 0 otherwise. The name is 8-bit, or (64-bit Windows) UTF-16.
int32_t ProbeHeader(const char *fileName, const uint8_t *head);
#ifdef _WIN64
int32_t ProbeHeader(const wchar_t *fileName, const uint8_t *head);
#endif

// Fills the description from the first byte: StatusOk, or StatusBrokenData
// with the record untouched.
int32_t DescribePicture(const uint8_t *head, PictureDescription *description);
