#pragma once
// Picture build and the frame waits around it.

// Waits for the next output vertical sync: at most 150 polls 100 us apart.
void wait1_povs();
// Waits for an input vertical sync of channel `ch`: at most 150 polls.
void wait1_pivs(int ch);
