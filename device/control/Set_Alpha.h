#pragma once
// Layer blending of output 1: the alphas of both layers (whole area, overlap,
// outside both), the timed crossfade between the two layers, and the colour
// key. Alpha values are bytes; the blend registers hold channel 0's alpha in
// the low byte and channel 1's in the high byte. Each setter returns 1; one
// given a channel other than 0 or 1 changes nothing and returns 0.

// ---- whole-area alphas
// PM_ALPHA of channel 0 (or 1) and PM_ALPHA_MAX, then Full_Area_Alpha.
int Set_CH1_Full_Area_Alpha(int alpha, int max);
int Set_CH2_Full_Area_Alpha(int alpha, int max);
// PM_ALPHA of the channel and PM_ALPHA_MAX; only that channel's full-area
// register is written.
int Set_PIPMode_Layer_Full_Area_Alpha(int ch, int alpha, int max);
// PM_ALPHA of the channel; the overlap register keeps the other channel's
// byte.
int Set_STDMode_Layer_Full_Area_Alpha(int ch, int alpha);

// ---- overlap, non-overlap and outside alphas (no update bracket)
int Set_CH1_Overlay_Area_Alpha(int alpha);
int Set_CH2_Overlay_Area_Alpha(int alpha);
int Set_CH1_Not_Overlay_Area_Alpha(int alpha);
int Set_CH2_Not_Overlay_Area_Alpha(int alpha);
int Set_Outside_Of_CH1_And_CH2_Area_Alpha(int alpha);

// ---- crossfade
// PM_FADE_IN_FADE_OUT_TIME, in units of 100 ms (stored only).
int Set_CH1CH2_FadeInFadeOut_Time(int time);
// Direction 0 fades channel 0 out and channel 1 in, direction 1 the reverse,
// any other direction does nothing. `end` is both the number of steps and
// the final alpha of the channel fading in; `time` (x 100 ms) is spread over
// the steps. Returns when the fade is complete.
int Set_CH1CH2_Full_Area_Alpha_Fade_In_Fade_Out(int direction, int end, int time);

// ---- colour key (programmed by the picture build; each setter rebuilds)
int Set_ColorKeyOnOff(int ch, int side, int on);
int Set_ColorKeyRed(int ch, int min, int max);
int Set_ColorKeyGreen(int ch, int min, int max);
int Set_ColorKeyBlue(int ch, int min, int max);
int Set_ColorKeyAlpha(int ch, int alpha);
int Set_ColorKeyOnOff_Func();
int Set_ColorKeyRed_Func();
int Set_ColorKeyGreen_Func();
int Set_ColorKeyBlue_Func();
int Set_ColorKeyAlpha_Func();

// ---- blend register writers
// Both full-area alphas, and the overlap register while PM_ALPHA[1] is not
// above PM_ALPHA_MAX, inside the update bracket.
void Full_Area_Alpha();
void PIPMode_Layer_Full_Area_Alpha(int ch);
void STDMode_Layer_Full_Area_Alpha(int ch);
void Overlay_Area_Alpha();
void Not_Overlay_Area_Alpha();
void Outside_Of_CH1_CH2_Area_Alpha();
