#pragma once
// The on-screen-display planes: set-up of the OSD engine and of both
// outputs' OSD mixers, and the fill that paints a rectangle into a plane.
// A plane holds one palette index per pixel, with lines of PS_OSDMWI x 128
// bytes; pixel (x, y) of plane p is at ST_OSDAD[p] + y x PS_OSDMWI x 128 + x.

// Frame-memory start of OSD plane 0 and plane 1; valid after set_osd.
extern int ST_OSDAD[2];
// The OSD control byte last written: bits 0-2 the engine's operation (1
// fill), bit 5 kept by the histogram; set_osd clears it.
extern int OSDCT;

// Sets up the OSD engine and both outputs' mixers and clears both planes over
// output 1's active area.
void set_osd();
// Fills a rectangle of plane 0 or 1 with a palette colour and waits for the
// engine to finish. An empty rectangle or another plane paints nothing (0);
// 1 when the fill finished, 0 when the engine stayed busy past its bound.
int osd_paint(int x, int width, int y, int height, int colour, int plane);
// Hook after each clearing paint; does nothing and returns its argument.
int osd_swap_memplane(int value);

// Back to the start state.
void Set_OSD_Reset();
