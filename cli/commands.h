#pragma once

// The sub-commands of vlm. Each receives its own arguments, argv[0] being
// the sub-command's name, and returns the exit status: 0 when everything
// was done or deliberately skipped, 1 when anything failed or was refused,
// 2 for bad usage.

int runEncrypt(int argc, char** argv);
int runDecrypt(int argc, char** argv);
int runRender(int argc, char** argv);
// The render itself, inside vlm-render.
int runRenderHere(int argc, char** argv);
int runPrint(int argc, char** argv);
// The print itself, inside vlm-print.
int runPrintHere(int argc, char** argv);
