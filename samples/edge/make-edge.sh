#!/usr/bin/env bash
# Writes the hand-made streams of samples/edge/, one per corner of the cell
# stream format (README.md says what each one shows). Bytes are spelled out
# in hex; loops only repeat an entry across rows or columns.
set -euo pipefail
cd "$(dirname "$0")"

# hex BYTE...: the bytes, written as they are.
hex() { local b; for b in "$@"; do printf "\\x$b"; done; }
# solid COLOUR: the 3-byte pattern of a cell in one colour (blue 1, red 2, green 4).
solid() { local bit; for bit in 1 2 4; do if (( $1 & bit )); then hex FF; else hex 00; fi; done; }
# index ROW COLUMN FLAGS: the two index bytes of a region entry, flag bits ORed in.
index() { local i=$(( $1 * 160 + $2 )); hex "$(printf %02X $(( $3 | i >> 8 )))" "$(printf %02X $(( i & 255 )))"; }
# byte VALUE: one byte given in decimal.
byte() { hex "$(printf %02X "$1")"; }

# One rectangle over the whole grid: a pattern with four colours per line.
hex 00 12 34 56 00 00 9F 63 FF FF FF > rectangle_all.trv

# Four groups of row runs: rows 0, 4, 8, ... in blue, rows 1, 5, ... in red, and so on.
{
  for g in 0 1 2 3; do
    hex 00; solid $(( g + 1 ))
    for (( row = g; row < 100; row += 4 )); do index $row 0 64; byte 159; done
    hex FF FF
  done
  hex FF
} > row_runs.trv

# Eight groups of column runs: column c in colour c mod 8.
{
  for colour in 0 1 2 3 4 5 6 7; do
    hex 00; solid $colour
    for (( column = colour; column < 160; column += 8 )); do index 0 $column 128; byte 99; done
    hex FF FF
  done
  hex FF
} > column_runs.trv

# A white ground, then a diagonal of single red cells and a cyan cell in each corner.
{
  hex 00; solid 7; hex 00 00 9F 63 FF FF
  hex 00; solid 2; hex FF
  for (( column = 0; column < 100; ++column )); do byte $(( column + 30 )); byte $column; done
  hex FF
  hex 00; solid 5; hex FF 00 00 9F 00 00 63 9F 63 FF
  hex FF
} > single_cells.trv

# Header 1: 4-line cells from a 3-byte pattern (lines 2 and 3 repeat 0 and 1): 400 lines.
hex 01 C3 3C 0F 00 00 9F 63 FF FF FF > header_1.tr4

# Header 2: a 6-byte pattern whose lines 2 and 3 differ from lines 0 and 1.
hex 02 12 34 56 AB CD EF 00 00 9F 63 FF FF FF > header_2.trv

# Header 3 decodes exactly like header 2.
hex 03 12 34 56 AB CD EF 00 00 9F 63 FF FF FF > header_3.trv

# The last header decides: a later group with header FE still gives 400 lines.
hex 01 FF 00 00 FF 00 00 FF FE 00 0F F0 F0 0F 00 00 00 9F 63 FF FF FF > header_fe_last.trv

# The fill pass: a group paints rows 0 to 98, row 99 gets 160 fill patterns (3 bytes each).
{
  hex 00; solid 1; hex 00 00 9F 62 FF FF FF
  for (( column = 0; column < 160; ++column )); do solid $(( column / 20 )); done
} > fill_pass_200.trv

# The fill pass of a 400-line picture: 6-byte fill patterns for row 0.
{
  hex 01; solid 4; index 1 0 0; hex 9F 63 FF FF FF
  for (( column = 0; column < 160; ++column )); do solid $(( column / 20 )); solid $(( 7 - column / 20 )); done
} > fill_pass_400.trv

# Mixed headers, last 0: a 4-line group paints lines 0 to 199 first, then a
# 2-line group repaints lines 100 to 199: 200 lines, top half shows 4-line cells.
hex 02 12 34 56 AB CD EF 00 00 9F 31 FF FF 00 FF 00 FF 1F 40 9F 63 FF FF FF > mixed_last_0.trv

# Mixed headers, last non-zero: 2-line cells fill lines 0 to 199, 4-line cells
# rows 50 to 99 fill lines 200 to 399: 400 lines, though the first byte says 200.
hex 00 FF FF 00 00 00 9F 63 FF FF 01 00 FF FF 1F 40 9F 63 FF FF FF > mixed_last_1.trv

# Overlaps: a later group paints over part of an earlier one, and one group
# paints a cell twice (rectangle and column run); marked cells get no fill.
hex 00 FF 00 00 00 00 9F 63 FF FF 00 00 FF 00 0F 3C 8F 3C 80 4F 63 FF FF FF > overlap.trv

# Entries that paint nothing (last column or row below the start), and a
# rectangle whose second byte is FF as data: it paints the one cell (95, 1).
hex 00 00 00 FF 00 00 9F 63 FF FF 00 FF FF 00 00 05 03 10 40 0A 02 80 A5 00 00 FF 5F 01 FF FF FF > empty_regions.trv

# Bytes behind the last fill pattern are never read: five trailing bytes.
hex 00 12 34 56 00 00 9F 63 FF FF FF DE AD BE EF 00 > trailing_bytes.trv

# Cells outside the grid are skipped: a rectangle from (120, 80) reaching
# column 200 and row 120, a row run past column 159, a rectangle starting at
# index 16000, a column run to row 200, single cells at column 200 and at row
# 200; the in-grid cells of each entry, and the single cell (16, 5), are painted.
hex 00 00 FF 00 00 00 9F 63 FF FF 00 FF FF FF 32 78 C8 78 46 A4 B4 3E 80 05 05 80 14 C8 FF \
  C8 05 10 05 10 C8 FF FF > out_of_grid.trv
