#pragma once
// The picture setters behind the console commands. A setter takes the
// channel first and the value second, stores the value into the parameter
// model and applies it through its own apply function (named after the
// setter with "_Func"), which works on PM_CHANNEL; nearly every apply
// function rebuilds that channel's whole picture. A 16-bit value arrives
// unsigned; the setters of signed settings convert it with
// Unsigned_To_Signed themselves.
//
// Every setter returns 1; a channel other than 0 or 1 changes nothing and
// returns 0.

// A 16-bit value with bit 15 set counts as the value minus 65536.
int Unsigned_To_Signed(int value);

// ---- store and rebuild (the value goes into the named PM_* of the channel)
int Set_Horizontal_NR(int ch, int value);          // PM_HNR
int Set_Vertical_NR(int ch, int value);            // PM_VNR
int Set_Temporal_NR(int ch, int value);            // PM_TNR
int Set_Block_NR(int ch, int value);               // PM_BNR
int Set_Mosquito_NR(int ch, int value);            // PM_MNR
int Set_Combing_NR(int ch, int value);             // PM_COMB
int Set_Up_side_down(int ch, int value);           // PM_UPSIDEDOWN
int Set_Horiz_Flip(int ch, int value);             // PM_FLIP; output timing again after the rebuild
int Set_Delay_Time(int ch, int value);             // PM_IP_DELAY
int Set_Enable_2_2PD_Time(int ch, int value);      // PM_22PD
int Set_2_2PD_Time(int ch, int value);             // PM_22PDSQTH
int Set_Enable_2_3PD_Time(int ch, int value);      // PM_23PD
int Set_2_3PD_Time(int ch, int value);             // PM_23PDSQTH
int Set_Motion_Detection_Sensitivity(int ch, int value);  // PM_MVFLT
int Set_Diagonal_Correction(int ch, int value);    // PM_DIAG
int Set_24sF_Mode(int ch, int value);              // PM_24SF; rebuilt twice in a row
int Set_Color_Invert(int ch, int value);           // PM_COLOR_INVERT
int Set_Gamma_Mode(int ch, int value);             // PM_GAMMA
int Set_Color_Temperature(int ch, int value);      // PM_CTEMP
int Set_Hue(int ch, int value);                    // PM_HUE, signed
int Set_Chromaticity_U(int ch, int value);         // PM_COLOR_U
int Set_Chromaticity_Y(int ch, int value);         // PM_COLOR_Y
int Set_Chromaticity_V(int ch, int value);         // PM_COLOR_V
int Set_BrightnessR(int ch, int value);            // PM_BRIGHT_R, signed
int Set_BrightnessG(int ch, int value);            // PM_BRIGHT_G, signed
int Set_BrightnessB(int ch, int value);            // PM_BRIGHT_B, signed
int Set_ContrastR(int ch, int value);              // PM_CONTRAST_R
int Set_ContrastG(int ch, int value);              // PM_CONTRAST_G
int Set_ContrastB(int ch, int value);              // PM_CONTRAST_B
int Set_H_Sharpness(int ch, int value);            // PM_HSHARP, signed; sharpness filter, then rebuild
int Set_V_Sharpness(int ch, int value);            // PM_VSHARP, signed; sharpness filter, then rebuild
int Set_Input_Signal_Format(int ch, int value);    // PM_IFORMAT
int Set_Width(int ch, int value);                  // PM_OWIN_HW
int Set_Height(int ch, int value);                 // PM_OWIN_VW
int Set_H_Position(int ch, int value);             // PM_OWIN_HST, signed
int Set_V_Position(int ch, int value);             // PM_OWIN_VST, signed
int Set_Zoom_H(int ch, int value);                 // PM_IWIN_HW
int Set_Zoom_V(int ch, int value);                 // PM_IWIN_VW
int Set_Zoom_Pan_H(int ch, int value);             // PM_IWIN_HST
int Set_Zoom_Pan_V(int ch, int value);             // PM_IWIN_VST
int Set_Crop_Width(int ch, int value);             // PM_IWIN_HW
int Set_Crop_Height(int ch, int value);            // PM_IWIN_VW
int Set_Crop_H_Start(int ch, int value);           // PM_IWIN_HST
int Set_Crop_V_Start(int ch, int value);           // PM_IWIN_VST

// PM_FLIP_90DEGREE; a rotated picture counts as progressive, and switching
// the rotation off brings back the input's scan mode while de-interlacing is
// on. Rebuild, then output timing.
int Set_90Degree_Flip(int ch, int value);
// PM_IPEN; the input's scan mode while on, progressive while off. Rebuild.
int Set_De_interlacing_Enable(int ch, int value);
// PM_NOSIG_BK; only the colour path is programmed again.
int Set_Background_Color(int ch, int value);
// Type 0, 1, 2: PM_CLRM1, PM_CLRM2, PM_CLRM3 = level, then that colour
// region is recomputed and the picture rebuilt; any other type changes
// nothing.
int Set_Color_Correction(int ch, int type, int level);

// Contrast gains stored without touching the picture, and the rebuild that
// applies them afterwards (its arguments are not used).
int Set_ContrastR_NOT_SET(int ch, int value);
int Set_ContrastG_NOT_SET(int ch, int value);
int Set_ContrastB_NOT_SET(int ch, int value);
int Set_Contrast_Set_All(int ch, int value);

// ---- store only; they take effect at the channel's next rebuild
int Set_Intput_Format_HTotal(int ch, int value);   // PI_HTOTAL
int Set_Intput_Format_VTotal(int ch, int value);   // PI_VTOTAL
int Set_Intput_Format_ACT_HW(int ch, int value);   // PI_ACT_HW
int Set_Intput_Format_ACT_VW(int ch, int value);   // PI_ACT_VW
// PM_OUTPUT_CHANNEL and PM_CHANNEL: only 0 or 1 is taken.
int Set_Channel_Select(int output);
int Set_Current_Layer(int ch);

// ---- setters with steps of their own
// Re-measures and re-identifies PM_CHANNEL's input and recomputes its
// windows from it.
int Set_Auto_Adjust_Picture(int ch);
// PM_SCAN for the device; PM_CHANNEL's output window is recomputed.
int Set_Scaling_Mode(int mode);
// Mode 2 freezes the picture (both channels in dual-input mode), any other
// mode unfreezes it.
int Set_Video_Display_Mode(int ch, int mode);
// Stores the input port of the channel; ports 0 and 1 also switch PM_CHANNEL
// to that port and rebuild it, ports 2 and 3 take effect at the next
// rebuild.
int Set_Input_Select(int ch, int port);
int Set_Input_Select_Channel_PORT1();
int Set_Input_Select_Channel_PORT2();
// Dual-input mode on or off with the split width; no rebuild.
int Set_Dual_Input(int ch, int on, int width);

// ---- output (multi-window) modes
// Mode 0 single window, 20 picture in picture, 21 picture outside picture,
// 22 side by side, 23 dual output, 24 pre-processing output sync, 25 picture
// in picture with minimum delay. Every mode first restores the four-buffer
// frame-memory map; any other mode does only that.
int Set_Output_Mode(int mode);
void Set_Output_Mode_CH1_Only();
void Set_Output_Mode_PIP();
void Set_Output_Mode_POP();
void Set_Output_Mode_SBS();
void Set_Output_Mode_Dual_Output_Sync();
void Set_Output_Mode_PrePro_Output_Sync();
// One frame buffer per channel (channel 0 all 0x0, channel 1 all 0x8000000).
void Set_Output_Mode_MinDelay();
// The default four scaler frame buffers of both channels, written to the chip.
void Reset_PS_MEM_SC();
// Writes a channel's scaler frame-buffer registers from PS_MEM_SC: buffers
// 3, 0, 1, 2 to the write side, 0, 1, 2, 3 to the read side.
void Write_Scaler_Buffer_Set(int ch);
// The default four scaler frame buffers of a channel (PS_MEM_SC), not
// written to the chip.
void Default_Scaler_Buffers(int ch);

// ---- apply functions
int Set_Window_All_Func();
int Set_Horizontal_NR_Func();
int Set_Vertical_NR_Func();
int Set_Temporal_NR_Func();
int Set_Block_NR_Func();
int Set_Mosquito_NR_Func();
int Set_Combing_NR_Func();
int Set_Up_side_down_Func();
int Set_Horiz_Flip_Func();
int Set_90Degree_Flip_Func();
int Set_De_interlacing_Enable_Func();
int Set_Delay_Time_Func();
int Set_Enable_2_2PD_Time_Func();
int Set_2_2PD_Time_Func();
int Set_Enable_2_3PD_Time_Func();
int Set_2_3PD_Time_Func();
int Set_Motion_Detection_Sensitivity_Func();
int Set_Diagonal_Correction_Func();
int Set_24sF_Mode_Func();
int Set_Color_Invert_Func();
int Set_Gamma_Mode_Func();
int Set_Color_Temperature_Func();
int Set_Hue_Func();
int Set_Chromaticity_U_Func();
int Set_Chromaticity_Y_Func();
int Set_Chromaticity_V_Func();
int Set_BrightnessR_Func();
int Set_BrightnessG_Func();
int Set_BrightnessB_Func();
int Set_ContrastR_Func();
int Set_ContrastG_Func();
int Set_ContrastB_Func();
int Set_Contrast_Set_All_Func();
int Set_H_Sharpness_Func();
int Set_V_Sharpness_Func();
int Set_Background_Color_Func();
int Set_Input_Signal_Format_Func();
int Set_Width_Func();
int Set_Height_Func();
int Set_H_Position_Func();
int Set_V_Position_Func();
// Shared by the zoom and crop setters of one variable.
int Set_Crop_Width_Func();
int Set_Crop_Height_Func();
int Set_Crop_H_Start_Func();
int Set_Crop_V_Start_Func();
int Set_Color_Correction_Blue();
int Set_Color_Correction_GREEN();
int Set_Color_Correction_SKIN_COLOR();
int Set_Auto_Adjust_Picture_Func();
int Set_Scaling_Mode_Func();
