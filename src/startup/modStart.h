#pragma once

// The program's entry: builds the application object and runs Main.
int RunProgram(int argc, char **argv);
