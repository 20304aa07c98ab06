#pragma once
// Start-up of the device program before its loop: console echo off, GPIO
// module loaded, state reset, left-over update files removed, chip brought
// up, timer started.

void System_Init();
