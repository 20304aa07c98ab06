#pragma once
// Board pin set-up of the bring-up: the test pin, the LVDS pins, the clock
// synthesiser pins, the clock switch and the genlock board type.
void cvr_hwinit3();
