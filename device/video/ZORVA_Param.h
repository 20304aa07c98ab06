#pragma once
// The parameter model of ZORVA: plain globals that describe the picture.
// Per-channel values are arrays of two (0 main channel / output 1, 1 sub
// channel / output 2). Everything is zero until the bring-up sets the
// defaults; ZORVA_Param_Reset returns the model to that zero state.

// ---- user picture settings, per channel
extern int PM_IFORMAT[2];
extern int PM_IPEN[2];
extern int PM_22PD[2];
extern int PM_22PDSQTH[2];
extern int PM_23PD[2];
extern int PM_23PDSQTH[2];
extern int PM_IP_DELAY[2];
extern int PM_MVFLT[2];
extern int PM_DIAG[2];
extern int PM_24SF[2];
extern int PM_FSYNRST[2];
extern int PM_BRIGHT[2];
extern int PM_BRIGHT_R[2];
extern int PM_BRIGHT_G[2];
extern int PM_BRIGHT_B[2];
extern int PM_CONTRAST[2];
extern int PM_CONTRAST_R[2];
extern int PM_CONTRAST_G[2];
extern int PM_CONTRAST_B[2];
extern int PM_COLOR[2];
extern int PM_COLOR_Y[2];
extern int PM_COLOR_U[2];
extern int PM_COLOR_V[2];
extern int PM_HUE[2];
extern int PM_CTEMP[2];
extern int PM_GAMMA[2];
extern int PM_COLOR_INVERT[2];
extern int PM_CLRM1[2];
extern int PM_CLRM2[2];
extern int PM_CLRM3[2];
extern int PM_HSHARP[2];
extern int PM_VSHARP[2];
extern int PM_HNR[2];
extern int PM_VNR[2];
extern int PM_BNR[2];
extern int PM_MNR[2];
extern int PM_TNR[2];
extern int PM_COMB[2];
extern int PM_IACTHST[2];
extern int PM_IACTVST[2];
extern int PM_IWIN_HST[2];
extern int PM_IWIN_HW[2];
extern int PM_IWIN_VST[2];
extern int PM_IWIN_VW[2];
extern int PM_OWIN_HST[2];
extern int PM_OWIN_HW[2];
extern int PM_OWIN_VST[2];
extern int PM_OWIN_VW[2];
extern int PM_NOSIG_BK[2];
extern int PM_NO_SIGNAL_BLACK[2];
extern int PM_ALPHA[2];
extern int PM_ALPHA_OVERLAY[2];
extern int PM_ALPHA_NOT_OVERLAY[2];
extern int PM_SIGMODE[2];
extern int PM_UPSIDEDOWN[2];
extern int PM_FLIP[2];
extern int PM_FLIP_90DEGREE[2];
extern int PM_DIS_HISTOGRAM[2];
extern int PM_DIS_LOGO[2];
extern int PM_FREEZE[2];
extern int PM_CNT_CLRM[2];
// The set_clrm type whose window the rows PM_CNT_CLRM counts belong to, so
// that later steps carry on the change that is under way.
extern int Colour_Region_Change_Type[2];
extern int PM_NR_CHG[2];
extern int PM_BNR_CHG[2];
extern int PM_FLIP_90DEGREE_Buf[2];
extern signed char Sharpness_H_Compensate[2];
extern signed char Sharpness_V_Compensate[2];

// ---- user settings of the whole device
extern int PM_DISPLAY_MODE;
extern int PM_MINDELAY_MODE;
extern int PM_SEL_INPUT_MAIN;
extern int PM_SEL_INPUT_SUB;
extern int PM_SCAN;
extern int PM_CHANNEL;
extern int PM_OUTPUT_CHANNEL;
extern int PM_LAYER;
extern int PM_1ST_OUTPUT;
extern int PM_2ND_OUTPUT;
extern int PM_DUAL_INPUT;
extern int PM_DUAL_WIDTH;
extern int PM_SPLIT_OUTPUT;
extern int PM_GENLOCK_ON_OFF;
extern int PM_FADE_IN_FADE_OUT_TIME;
extern int PM_ALPHA_MAX;
extern int PM_ALPHA_OUTSIDE_OF_CH1_CH2;
extern int PM_COLOR_KEY;
extern int PM_COLOR_KEY_IN_OUT_SIDE;
extern int PM_COLOR_KEY_RED_MIN;
extern int PM_COLOR_KEY_RED_MAX;
extern int PM_COLOR_KEY_GREEN_MIN;
extern int PM_COLOR_KEY_GREEN_MAX;
extern int PM_COLOR_KEY_BLUE_MIN;
extern int PM_COLOR_KEY_BLUE_MAX;
extern int PM_COLOR_KEY_ALPHA;
extern int PM_CCMODE;
extern int PM_OSD_HST;
extern int PM_OSD_VST;
extern int PM_OSD_TRANS;
extern int PM_OSD_GAIN;
extern int PM_LANGUAGE;
extern int PM_IWIN_HST_LOGO;
extern int PM_IWIN_HW_LOGO;
extern int PM_IWIN_VST_LOGO;
extern int PM_IWIN_VW_LOGO;
extern int PM_IFORMAT_LOGO;
extern int memOffsetAddress;
// Frame-memory area of the logo picture (shared with the OSD parts).
inline constexpr int kLogoAddress = 0xE000000;
extern int logoLayer;

// ---- input parameters, per channel
extern int PI_ACT_HW[2];
extern int PI_ACT_VW[2];
extern int PI_ACT_HST[2];
extern int PI_ACT_VST[2];
extern int PI_HTOTAL[2];
extern int PI_VTOTAL[2];
extern int PI_SCAN_MODE[2];
extern int PI_COLOR_SPEC[2];
extern int PI_IFORMAT[2];
extern int PI_SF24[2];
extern int PI_ASP[2];
extern int PI_RGFH[2];
extern int PI_RGFV[2];
extern int PI_FV[2];
extern int PI_SYNC_POL[2];
extern int PI_SYNC_HV_POL[2];

// ---- output timing: output 1 (PS_PANEL_*) and output 2 (P2_PANEL_*)
extern int PS_PANEL_HS_CYCL;
extern int PS_PANEL_VS_CYCL;
extern int PS_PANEL_HS_W;
extern int PS_PANEL_VS_W;
extern int PS_PANEL_ACT_HST;
extern int PS_PANEL_ACT_VST;
extern int PS_PANEL_ACT_HW;
extern int PS_PANEL_ACT_VW;
extern int PS_PANEL_HS_POL;
extern int PS_PANEL_VS_POL;
extern int PS_PANEL_ACT_POL;
extern int PS_PANEL_SCANMODE;
extern int P2_PANEL_HS_CYCL;
extern int P2_PANEL_VS_CYCL;
extern int P2_PANEL_HS_W;
extern int P2_PANEL_VS_W;
extern int P2_PANEL_ACT_HST;
extern int P2_PANEL_ACT_VST;
extern int P2_PANEL_ACT_HW;
extern int P2_PANEL_ACT_VW;
extern int P2_PANEL_HS_POL;
extern int P2_PANEL_VS_POL;
extern int P2_PANEL_ACT_POL;
extern int P2_PANEL_SCANMODE;
extern float V_Rate_Buffer[2];

// ---- clocks and clock dividers
extern int PS_REG_POREFDIV;
extern int PS_REG_POFBDIV;
extern int PS_REG_POODIV;
extern int PS_REG_IPREFDIV;
extern int PS_REG_IPFBDIV;
extern int P2_REG_POREFDIV;
extern int P2_REG_POFBDIV;
extern int P2_REG_POODIV;
extern int PS_MCLKO;
extern int PEVB_MCLK;
extern int PEVB_POCLK;
extern int PS_IPCLK;
extern int PS_POCLK;
extern int PEVB_XTAL;
extern int PEVB_HDMI;
extern int PEVB_FPGA_VERSION;
extern int PEVB_OUTPUT_TIMING;
extern int PEVB_INPUT_TIMING;
extern int PS_OP_MODE;

// ---- frame-memory map (byte addresses; line-width code W = W x 512 bytes)
extern int PS_MEM_SC[2][4];
extern int PS_MEM_RT[2][4];
extern int PS_MEM_IP[2][3];
extern int PS_MEM_MV[2];
extern int PS_MEM_TNR[2][2];
extern int PS_MWI_SC[2];
extern int PS_MWI_RT[2];
extern int PS_MWI_IP[2];
extern int PS_MWI_MV[2];
extern int PS_MWI_TNR[2];

// ---- on-screen-display and other areas
extern int PS_OSDPSAD;
extern int PS_OSDFSAD;
extern int PS_OSDSAD0;
extern int PS_OSDSAD1;
extern int PS_OSDMWI;
extern int PS_OSDRMWI;
extern int PS_OSDEAD1;
extern int PS_CCSAD0;
extern int PS_CCSAD1;
extern int PS_SFLPSAD;
extern int PS_SFLPSIZ;
extern int PS_SFLFSAD;
extern int PS_SFLFSIZ;

// Board clocks, output-1 timing, output-1 and input PLL, frame map, OSD areas.
void Set_ZORVA_System_Param();
// Output-2 timing and PLL.
void Set_ZORVA_P2_Param();
// Every user setting of both channels and of the device.
void MY_SET();

// Returns every variable above to zero, the state before the bring-up.
void ZORVA_Param_Reset();
