#pragma once
// Genlock: locking the outputs to an external reference. The board comes in
// two variants, told apart once at start by chip GPIO pin 20; the clock
// switch then selects the genlock or the internal pixel clock.

// 1 for the variant that reports "GENLOCK_MULT_SYNC", 0 for the other; set
// once by genlock_GPIO_Init.
extern unsigned char GENLOCK_Type;

// Detects the genlock variant and prepares its pins.
void genlock_GPIO_Init();
// Switches genlock on (non-zero) or off for the detected variant. It leaves
// PM_GENLOCK_ON_OFF to its caller.
void set_Genlock(int on);

// Back to the start state (variant 0).
void set_Genlock_Reset();
