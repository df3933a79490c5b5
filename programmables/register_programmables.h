// Start-up registration of the procedure, trigger and security windows: puts their window and
// script constructors into the object list window's constructor table. app/ calls it once at start.
#pragma once

void RegisterProgrammablesWindows();
