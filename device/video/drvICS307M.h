#pragma once
// The board's three clock synthesisers (0: output-1 pixel clock, 1: output-2
// pixel clock, 2: the 48 MHz clock), programmed by bit-banging their serial
// interface on chip GPIO pins: a 24-bit word, most significant bit first,
// then a strobe pulse.
//
// Programming word: 0x33 in bits 16-23 (output = VCO / 4), the VCO divider
// word V in bits 7-15 and the reference divider word R in bits 0-6; with the
// 14318180 Hz crystal the VCO runs at 2 x 14318180 x (V + 8) / (R + 2) Hz.

// Searches the divider pair closest to `frequencyHz` (within 1 MHz, VCO from
// 55 to 400 MHz) and programs synthesiser `synthesiser` with it; prints "No
// Value Set To ICS307M" and programs nothing when no pair fits.
void SetClockICS307M(int synthesiser, int frequencyHz);
// Sends bits 8-31 of `word` (the programming word shifted left by 8) and
// strobes.
void ProgramICS307M(int synthesiser, unsigned int word);
// Clocks out one byte, most significant bit first.
void SendByteICS307M(int synthesiser, int byte);
// Makes the synthesiser pins outputs and drives them to their idle levels.
void InitICS307M();
// The same search for a crystal of `referenceHz`; programs a found pair and
// returns it as R x 65536 + V, 0 when none.
int GetDivMulICS307M(int synthesiser, int referenceHz, int frequencyHz);

// One line of a synthesiser high or low; other synthesiser numbers do
// nothing.
void SET_ICS307_STROBE(int synthesiser);
void RESET_ICS307_STROBE(int synthesiser);
void SET_ICS307_SCLK(int synthesiser);
void RESET_ICS307_SCLK(int synthesiser);
void SET_ICS307_DATA(int synthesiser);
void RESET_ICS307_DATA(int synthesiser);
